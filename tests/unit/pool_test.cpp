// The threads lent to teams: started once and kept, every team's work run
// on as many of them at once as it was lent, and a team inside a team's
// work never left waiting.
#include "fast/pool.h"

#include <gtest/gtest.h>
#if !defined(_WIN32)
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "fast/jobs.h"
#include "support/run_state.h"
#include "support/same_bits.h"

namespace {

// Holds every thread that arrives until `expected` have arrived: only
// threads running at once get past it. Gives up after a minute, far
// beyond any machine's wait, so that a fault fails rather than hangs.
class Gathering {
 public:
  explicit Gathering(unsigned expected) : expected_(expected) {}
  bool Arrive() {
    std::unique_lock<std::mutex> lock(mutex_);
    threads_.insert(std::this_thread::get_id());
    if (++arrived_ == expected_) all_.notify_all();
    return all_.wait_for(lock, std::chrono::minutes(1), [&] { return arrived_ >= expected_; });
  }
  std::size_t Threads() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return threads_.size();
  }

 private:
  unsigned expected_;
  unsigned arrived_ = 0;
  std::set<std::thread::id> threads_;
  std::mutex mutex_;
  std::condition_variable all_;
};

TEST(Pool, ATeamRunsItsWorkOnEveryThreadLentAtOnceAndTheThreadsAreKept) {
  for (const unsigned threads : {1u, 3u, 5u}) {
    const std::size_t before = fast::PoolThreads();
    for (int round = 0; round < 3; ++round) {
      Gathering gathering(threads);
      std::atomic<int> gathered{0};
      {
        fast::Team team(threads, [&] { gathered += gathering.Arrive() ? 1 : 0; });
        ASSERT_EQ(team.Size(), threads);
      }
      EXPECT_EQ(gathered.load(), static_cast<int>(threads))
          << threads << " threads, round " << round;
      EXPECT_EQ(gathering.Threads(), threads);
      EXPECT_NE(gathering.Threads(), 0u);
    }
    // Three rounds of teams, one at a time, started no more threads than
    // the largest team.
    EXPECT_EQ(fast::PoolThreads(), std::max<std::size_t>(before, threads));
  }
}

TEST(Pool, ATeamInsideATeamsWorkGetsThreadsOfItsOwn) {
  constexpr unsigned kOuter = 2;
  constexpr unsigned kInner = 2;
  Gathering outer(kOuter);
  std::atomic<int> inner_done{0};
  {
    fast::Team team(kOuter, [&] {
      outer.Arrive();
      Gathering inner(kInner);
      fast::Team nested(kInner, [&] { inner_done += inner.Arrive() ? 1 : 0; });
      EXPECT_EQ(nested.Size(), kInner);
    });
  }
  EXPECT_EQ(inner_done.load(), static_cast<int>(kOuter * kInner));
}

TEST(Pool, AnExceptionFromTheWorkIsThrownOnByJoin) {
  std::atomic<int> calls{0};
  fast::Team team(2, [&] {
    if (calls.fetch_add(1) == 0) throw std::runtime_error("the first thread's");
  });
  EXPECT_THROW(team.Join(), std::runtime_error);
  EXPECT_EQ(calls.load(), 2);
}

TEST(Pool, NoThreadsAskedForNoneLent) {
  bool ran = false;
  const fast::Team team(0, [&] { ran = true; });
  EXPECT_EQ(team.Size(), 0u);
  EXPECT_FALSE(ran);
}

// Studies hand the engine many calls of small gases side by side: the
// threads of the first call serve every later one.
TEST(Pool, CallsOfJobsSideBySideShareTheThreads) {
  ResetRunState();
  const Perfektgas at_start;
  const fast::Start start = fast::StartOf(at_start);
  std::vector<fast::Job> jobs;
  for (std::uint32_t seed = 1; seed <= 40; ++seed) {
    jobs.push_back({Generator::kGlibc, seed, 100, {{10, 10, 10}}});
  }
  constexpr unsigned kThreads = 4;
  const std::size_t before = fast::PoolThreads();
  for (int call = 0; call < 5; ++call) {
    const std::vector<fast::Outcome> outcomes = fast::EvaluateJobs(jobs, start, kThreads);
    ASSERT_EQ(outcomes.size(), jobs.size());
  }
  EXPECT_LE(fast::PoolThreads(), std::max<std::size_t>(before, kThreads));
}

#if !defined(_WIN32)
// Every bit of what the jobs leave, in order.
std::vector<std::uint64_t> BitsOfOutcomes(const std::vector<fast::Outcome> &outcomes) {
  std::vector<std::uint64_t> bits;
  for (const fast::Outcome &outcome : outcomes) {
    const fast::Ensembled &e = outcome.ensembled;
    for (const double x : {e.dr.x, e.dr.y, e.dr.z, e.e.x, e.e.y, e.e.z, e.dlr, e.v, e.ri, e.t}) {
      bits.push_back(BitsOf(x));
    }
    for (const fast::Pushed &p : outcome.pushed) {
      for (const double x : {p.t, p.P1, p.P2, p.P3, p.P, p.T}) bits.push_back(BitsOf(x));
      bits.push_back(static_cast<std::uint64_t>(p.nn));
    }
  }
  return bits;
}

// A child of fork() has only the thread that forked: the parent's idle
// threads, which its pool would otherwise lend, are not there. Small gases
// side by side and a large one on all the threads, evaluated again in a
// child forked after the parent's threads served them, give the same
// bits there, on threads of the child's own. The child gives up after a
// minute, far beyond its work, so that a hang fails rather than hangs.
TEST(Pool, AChildForkedAfterTeamsRanGetsAPoolOfItsOwn) {
  ResetRunState();
  const Perfektgas at_start;
  const fast::Start start = fast::StartOf(at_start);
  std::vector<fast::Job> jobs;
  for (std::uint32_t seed = 1; seed <= 20; ++seed) {
    jobs.push_back({Generator::kGlibc, seed, 1000, {{10, 10, 10}, {1, 2, 3}}});
  }
  // Chunks enough to keep every thread busy alone.
  jobs.push_back({Generator::kGlibc, 7, 4 << 21, {{10, 10, 10}}});
  constexpr unsigned kThreads = 4;
  const std::vector<std::uint64_t> parent =
      BitsOfOutcomes(fast::EvaluateJobs(jobs, start, kThreads));
  ASSERT_GE(fast::PoolThreads(), kThreads);

  const pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    alarm(60);
    const bool none_yet = fast::PoolThreads() == 0;
    const bool same = BitsOfOutcomes(fast::EvaluateJobs(jobs, start, kThreads)) == parent;
    const bool own = fast::PoolThreads() == kThreads;
    _exit((none_yet ? 0 : 1) | (same ? 0 : 2) | (own ? 0 : 4));
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_FALSE(WIFSIGNALED(status))
      << "the child ended by signal " << WTERMSIG(status) << " (SIGALRM: it hung)";
  ASSERT_TRUE(WIFEXITED(status));
  const int faults = WEXITSTATUS(status);
  EXPECT_EQ(faults & 1, 0) << "the child's pool counted the parent's threads";
  EXPECT_EQ(faults & 2, 0) << "the child's outcomes differ from the parent's";
  EXPECT_EQ(faults & 4, 0) << "the child did not start threads of its own";
}

#endif

}  // namespace
