// Many gases in one call: every result the bits of its own single run, in
// the order of the jobs, whatever the number of threads and however the
// jobs ran (alone on every thread, or side by side on one each).
#include "fast/jobs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <thread>
#include <vector>

#include "engine/run.h"
#include "support/run_state.h"
#include "support/same_bits.h"
#include "support/single_of.h"

namespace {

// Small gases that run side by side, a large one that runs alone between
// them (2^21 * 20 particles: 20 chunks), and the smallest ones.
std::vector<fast::Job> MixedJobs() {
  std::vector<fast::Job> jobs;
  for (const std::int32_t count : {1000, 0, 1, 20001, 2}) {
    for (const std::uint32_t seed : {1u, 2u, 77u}) {
      jobs.push_back({kNative, seed, count, kVessels});
    }
  }
  jobs.push_back({kNative, 5, (1 << 21) * 20 + 3, {{10, 10, 10}, {1, 2, 3}}});
  for (std::uint32_t seed = 10; seed < 40; ++seed)
    jobs.push_back({kNative, seed, 300, {{1, 1, 1}}});
  return jobs;
}

fast::Start StartValues() {
  ResetRunState();
  const Perfektgas N;
  return fast::StartOf(N);
}

TEST(EvaluateJobs, EveryResultIsItsSingleRunInTheOrderOfTheJobs) {
  const std::vector<fast::Job> jobs = MixedJobs();
  const unsigned all = std::max(1u, std::thread::hardware_concurrency());
  for (const unsigned threads : {1u, 3u, all}) {
    const std::vector<fast::Outcome> outcomes = fast::EvaluateJobs(jobs, StartValues(), threads);
    ASSERT_EQ(outcomes.size(), jobs.size());
    for (std::size_t i = 0; i < jobs.size(); ++i) {
      ASSERT_EQ(outcomes[i].pushed.size(), jobs[i].vessels.size());
      for (std::size_t w = 0; w < jobs[i].vessels.size(); ++w) {
        SCOPED_TRACE(testing::Message()
                     << "job " << i << ": seed " << jobs[i].seed << ", " << jobs[i].count
                     << " particles, vessel " << w << ", " << threads << " threads");
        ExpectSame(outcomes[i].ensembled, outcomes[i].pushed[w],
                   SingleOf(jobs[i].seed, jobs[i].count, jobs[i].vessels[w]));
      }
    }
  }
}

TEST(EvaluateJobs, HandsEachOutcomeOverInOrderAsItIsDone) {
  std::vector<fast::Job> jobs;
  for (std::uint32_t seed = 1; seed <= 200; ++seed)
    jobs.push_back({kNative, seed, 50, {{1, 1, 1}}});
  std::vector<std::size_t> order;
  fast::EvaluateJobs(jobs, StartValues(), 4,
                     [&](std::size_t index, fast::Outcome &) { order.push_back(index); });
  ASSERT_EQ(order.size(), jobs.size());
  for (std::size_t i = 0; i < order.size(); ++i) EXPECT_EQ(order[i], i);
}

// What `done` throws ends the jobs and comes out of the call, the threads
// joined (a leak or a thread left running would fail the sanitizers).
TEST(EvaluateJobs, AnExceptionFromDoneEndsTheJobs) {
  std::vector<fast::Job> jobs;
  for (std::uint32_t seed = 1; seed <= 500; ++seed)
    jobs.push_back({kNative, seed, 100, {{1, 1, 1}}});
  std::size_t handed = 0;
  EXPECT_THROW(fast::EvaluateJobs(jobs, StartValues(), 4,
                                  [&](std::size_t index, fast::Outcome &) {
                                    ++handed;
                                    if (index == 7) throw std::runtime_error("enough");
                                  }),
               std::runtime_error);
  EXPECT_EQ(handed, 8u);
}

}  // namespace
