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

namespace {

#ifdef _WIN32
constexpr Generator kNative = Generator::kMsvcrt;
#else
constexpr Generator kNative = Generator::kGlibc;
#endif

// One vessel's single run, whole: what the report and a later run read.
struct Single {
  Vektor dr, e;
  double dlr, v, ri, t, P1, P2, P3, P, T;
  std::int32_t nn;
};

void ExpectSame(const fast::Ensembled &ensembled, const fast::Pushed &pushed,
                const Single &single) {
  EXPECT_EQ(ensembled.dr, single.dr);
  EXPECT_EQ(ensembled.e, single.e);
  EXPECT_SAME(ensembled.dlr, single.dlr);
  EXPECT_SAME(ensembled.v, single.v);
  EXPECT_SAME(ensembled.ri, single.ri);
  EXPECT_SAME(pushed.t, single.t);
  EXPECT_SAME(pushed.P1, single.P1);
  EXPECT_SAME(pushed.P2, single.P2);
  EXPECT_SAME(pushed.P3, single.P3);
  EXPECT_SAME(pushed.P, single.P);
  EXPECT_SAME(pushed.T, single.T);
  EXPECT_EQ(pushed.nn, single.nn);
}

// The single run of a gas in one vessel as the program does it: by the
// model for counts it holds quickly, by the run state's fast evaluation
// (which its own tests hold against the model) otherwise; from the start
// values, and back to them.
Single SingleOf(std::uint32_t seed, std::int32_t count, const fast::Vessel &vessel) {
  ResetRunState();
  buffer = count;
  Perfektgas N;
  fast::Evaluation fast(kNative, 2, seed);
  const bool model = count <= 20000;
  if (model) {
    std::srand(seed);
    N.Print();
    N.RVK();
    N.VNK();
    N.RNK();
  } else {
    fast.Ensemble(N);
  }
  a = vessel.a;
  b = vessel.b;
  c = vessel.c;
  if (model) {
    N.Push();
  } else {
    fast.Push();
  }
  N.Temp();
  N.Hit();
  const Single single{N.dr, N.e, dlr, v, ri, t, P1, P2, P3, P, T, nn};
  N.DEL();
  ResetRunState();
  return single;
}

const std::vector<fast::Vessel> kVessels = {
    {10, 10, 10}, {1e14, 2e14, 3e14}, {0, 10, 10}, {-3, 4, 5}, {1e-300, 1, 1}};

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

// The study's runs from the start values, whatever ran before in the
// process: the recognized rand() through the fast evaluation.
TEST(EvaluateRuns, EveryRowIsItsSingleRun) {
  std::vector<StudyRun> runs;
  for (const std::int32_t count : {3, 0, 5000}) {
    runs.push_back({count, std::nullopt, kVessels});
    runs.push_back({count, 4u, kVessels});
  }
  // Something left in the run state by an earlier run.
  t = 99;
  P1 = 5;
  std::size_t rows = 0;
  EvaluateRuns(runs, Controls{}, [&](std::size_t index, fast::Outcome &outcome) {
    ASSERT_EQ(index, rows++);
    ASSERT_EQ(outcome.pushed.size(), kVessels.size());
    for (std::size_t w = 0; w < kVessels.size(); ++w) {
      SCOPED_TRACE(testing::Message() << "run " << index << ", vessel " << w);
      ExpectSame(outcome.ensembled, outcome.pushed[w],
                 SingleOf(runs[index].seed.value_or(1), runs[index].count, kVessels[w]));
    }
  });
  EXPECT_EQ(rows, runs.size());
  EXPECT_EQ(t, 0.0);
  EXPECT_EQ(Draw, &std::rand);
}

// A rand() the fast evaluation does not reproduce: every run by the model,
// in turn, from the start values.
int Fixed() { return 12345; }

TEST(EvaluateRuns, AnotherRandGoesThroughTheModel) {
  // Every draw 12345: speeds 6, 6, 7 and the position 1, 1, 2 for every
  // particle, so that all particles sit on one spot and exchange nothing.
  ResetRunState();
  Draw = Fixed;
  const std::vector<StudyRun> runs = {{4, 1u, {{1, 1, 1}, {2, 2, 2}}}, {6, 2u, {{1, 1, 1}}}};
  std::vector<fast::Outcome> outcomes;
  EvaluateRuns(runs, Controls{},
               [&](std::size_t, fast::Outcome &outcome) { outcomes.push_back(outcome); });
  EXPECT_EQ(Draw, &Fixed);
  ASSERT_EQ(outcomes.size(), 2u);
  for (const fast::Outcome &outcome : outcomes) {
    EXPECT_SAME(outcome.ensembled.v, std::sqrt(6.0 * 6 + 6 * 6 + 7 * 7));
    EXPECT_EQ(outcome.ensembled.e, (Vektor{0, 0, 0}));
  }
  // Four particles: t after the ensemble is 4 steps of 0.01, one step more
  // for each particle of Push.
  double time = 0;
  for (int i = 0; i < 8; ++i) time += 0.01;
  EXPECT_SAME(outcomes[0].pushed[1].t, time);
  EXPECT_SAME(outcomes[0].pushed[0].t, time);
  ResetRunState();
}

}  // namespace
