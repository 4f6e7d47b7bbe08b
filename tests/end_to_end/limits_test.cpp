// End to end: the built program within limits of memory, its messages and
// exit statuses when a run does not fit (see program.h for how it is
// started).
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/processors.h"
#include "support/program.h"

namespace {

// The C library's own rand() needs no memory per particle and refuses no
// count; the model, for any other rand(), is refused up front when its
// arrays cannot fit.
TEST(Dialogue, ModelRunTooLargeForMemoryIsRefusedBeforeItStarts) {
  const OtherRand other;
  if (!other.Active()) GTEST_SKIP() << "no other rand() to put in front";
  const auto started = std::chrono::steady_clock::now();
  const Outcome outcome = RunProgram("2000000000 10 10 10\n");
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
  EXPECT_EQ(outcome.status, 2);
  EXPECT_EQ(outcome.err.rfind("perfektgas: a run of 2000000000 particles needs 178.8 GiB; ", 0), 0u)
      << outcome.err;
  EXPECT_EQ(outcome.out, Lines("Input count of particles in vessel: \n"));
}

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PERFEKTGAS_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define PERFEKTGAS_ASAN 1
#endif

bool AddressSpaceLimitable() {
#if defined(PERFEKTGAS_ASAN)
  return false;  // the sanitizer's shadow memory needs terabytes of it
#else
  return !OnWindows();
#endif
}

TEST(Dialogue, ArraysBeyondTheAddressSpaceAreAMemoryFailure) {
  if (!AddressSpaceLimitable()) GTEST_SKIP() << "no address space limit for this program";
  const OtherRand other;  // the model's arrays
  if (!other.Active()) GTEST_SKIP() << "no other rand() to put in front";
  Start run;
  run.input = "1000000 10 10 10\n";
  run.address_space = rlim_t{64} << 20;  // the arrays alone are 96 MB
  const Outcome outcome = RunProgram(run);
  EXPECT_EQ(outcome.status, 2);
  EXPECT_EQ(
      outcome.err,
      "perfektgas: could not obtain the 91.6 MiB of memory a run of 1000000 particles needs\n");
  EXPECT_EQ(outcome.out, "Input count of particles in vessel: \n");
}

// The fast evaluation needs no arrays: the same limit leaves it the same
// report, even with fewer worker threads than asked for.
TEST(Dialogue, TheFastEvaluationFitsWhereTheArraysDoNot) {
  if (!AddressSpaceLimitable()) GTEST_SKIP() << "no address space limit for this program";
  Start run;
  run.input = "1000000 10 10 10\n";
  const Outcome unlimited = RunProgram(run);
  run.address_space = rlim_t{64} << 20;
  const Outcome limited = RunProgram(run);
  EXPECT_EQ(limited.status, 0) << limited.err;
  EXPECT_EQ(limited.out, unlimited.out);
  EXPECT_NE(limited.out.find("Pressure: "), std::string::npos) << limited.out;
}

// Regression: memory that ran out while a token was read, or its message
// built, aborted the program with "terminate called ...".
TEST(Dialogue, MemoryRunningOutAnywhereIsAMemoryFailure) {
  if (!AddressSpaceLimitable()) GTEST_SKIP() << "no address space limit for this program";
  // qemu's reserved address space holds qemu's own mappings of the program
  // too, and fails them with messages and statuses of its own: the walk
  // below from the loader's least limit upward finds no clean step there.
  // The native build runs this test.
  if (Emulated()) GTEST_SKIP() << "the emulator's address space is not the program's";
  Start run;
  run.input = std::string(100000, '7');
  // Below some limit the dynamic loader cannot even map the program's
  // libraries (status 127); the least limit at which it can is found by
  // bisection, and from there, in small steps, memory runs out ever later,
  // until it no longer does.
  rlim_t loads = rlim_t{256} << 20;
  for (rlim_t fails = rlim_t{1} << 20; loads - fails > 4096;) {
    run.address_space = (fails + loads) / 2;
    (RunProgram(run).status == 127 ? fails : loads) = run.address_space;
  }
  const std::string read =
      "perfektgas: the count of particles must be a whole number from 0 to 2147483647, got "
      "\"7777777777777777777777777777777777777777...\" (more than 4096 characters)\n";
  int ran_out = 0;
  int refused = 0;
  for (run.address_space = loads; refused < 4; run.address_space += 4096) {
    ASSERT_LT(run.address_space, loads + (rlim_t{4} << 20)) << "no limit let the token be read";
    const Outcome outcome = RunProgram(run);
    if (outcome.status == 127) continue;
    const std::string at = "at " + std::to_string(run.address_space) + " bytes";
    if (outcome.status == 2) {
      EXPECT_EQ(outcome.err, "perfektgas: ran out of memory\n") << at;
      ++ran_out;
    } else {
      EXPECT_EQ(outcome.status, 1) << at << ": " << outcome.err;
      EXPECT_EQ(outcome.err, read) << at;
      ++refused;
    }
  }
  EXPECT_GT(ran_out, 0) << "memory never ran out between the loader and the end of the run";
}

// A study of a million one-particle runs, as the issue of memory limits
// was first seen with: its seeds alone are some 12 MB as they are read.
const std::vector<std::string> kMillionRuns = {"--format=csv", "--seed", "1..1000000", "1",
                                               "10",           "10",     "10"};

// What a study under a limit must do: run whole, every row as without the
// limit, or be refused before its first byte, with status 2 and a message
// that names the limit. Never killed, never a header and then a refusal.
struct UnderLimit {
  const char *what;
  std::uint64_t limit;        // bytes
  bool whole;                 // else refused
  std::string refusal_start;  // the refusal's message begins so ...
  std::string refusal_limit;  // ... and names the limit so
};

void ExpectWholeOrRefused(const UnderLimit &c, const Outcome &outcome, const Outcome &unlimited) {
  if (c.whole) {
    EXPECT_EQ(outcome.status, 0) << c.what << ": " << outcome.err;
    EXPECT_EQ(outcome.err, "") << c.what;
    EXPECT_TRUE(outcome.out == unlimited.out)
        << c.what << ": " << std::count(outcome.out.begin(), outcome.out.end(), '\n')
        << " lines, not " << std::count(unlimited.out.begin(), unlimited.out.end(), '\n')
        << " as without the limit";
    return;
  }
  EXPECT_EQ(outcome.status, 2) << c.what << ": " << outcome.err;
  EXPECT_TRUE(outcome.out.empty()) << c.what << ": " << outcome.out.size() << " bytes written";
  EXPECT_EQ(outcome.err.rfind(c.refusal_start, 0), 0u) << c.what << ": " << outcome.err;
  EXPECT_NE(outcome.err.find(c.refusal_limit), std::string::npos) << c.what << ": " << outcome.err;
  EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << c.what;
}

// Under a real memory control group, where the test can make one below its
// own; the limits' own figures, and what the study's plan makes of them,
// are held by the study_memory and cgroup tests on control-group files
// built by hand, which every machine lets them read. Under the sanitizers
// or an emulator the program holds far more than its own: there only the
// refusals, which come before the study holds anything, are its own.
TEST(Study, UnderAMemoryGroupRunsWholeOrIsRefusedBeforeItsFirstByte) {
  if (OnWindows()) GTEST_SKIP() << "the Windows program reads no control group";
  const std::string refused = "perfektgas: a study of 1000000 runs needs ";
  const UnderLimit cases[] = {
      {"12 MiB", std::uint64_t{12} << 20, false, refused,
       " available under the control group's limit of 12.0 MiB\n"},
      {"24 MiB", std::uint64_t{24} << 20, true, "", ""},
      {"32 MiB", std::uint64_t{32} << 20, true, "", ""},
  };
  Start run;
  run.arguments = kMillionRuns;
  const Outcome unlimited = RunProgram(run);
  ASSERT_EQ(unlimited.status, 0) << unlimited.err;
  for (const UnderLimit &c : cases) {
    if (c.whole && (!AddressSpaceLimitable() || Emulated())) continue;
    const MemoryGroup group(c.limit);
    if (!group.Made()) {
      // The machine keeps its groups to itself: the address-space limit,
      // below, is the real limit here.
      ASSERT_TRUE(AddressSpaceLimitable()) << "neither a memory control group (" << group.Why()
                                           << ") nor an address-space limit for the study";
      return;
    }
    run.memory_group = &group;
    ExpectWholeOrRefused(c, RunProgram(run), unlimited);
  }
}

// Under an address-space limit, where every thread's stack and allocator
// arena count whole: 400 MB once ended "ran out of memory" after the
// header, with 64 MiB of arena for each of 15 threads.
TEST(Study, UnderAnAddressSpaceLimitRunsWholeOrIsRefusedBeforeItsFirstByte) {
  if (!AddressSpaceLimitable() || Emulated()) {
    // The sanitizer's shadow memory needs terabytes of address space, and
    // an emulator's reserved address space is not the program's own: the
    // memory group above is their limit.
    const MemoryGroup group(std::uint64_t{64} << 20);
    ASSERT_TRUE(group.Made() || OnWindows())
        << "neither an address-space limit nor a memory control group (" << group.Why() << ")";
    return;
  }
  const std::string refused = "perfektgas: a study of 1000000 runs needs ";
  const UnderLimit cases[] = {
      {"400 MB", 400000000, true, "", ""},
      {"64 MB", 64000000, true, "", ""},
      {"16 MB", 16000000, false, refused, " of address space at its peak; "},
  };
  Start run;
  run.arguments = kMillionRuns;
  const Outcome unlimited = RunProgram(run);
  ASSERT_EQ(unlimited.status, 0) << unlimited.err;
  for (const UnderLimit &c : cases) {
    run.address_space = c.limit;
    const Outcome outcome = RunProgram(run);
    if (!c.whole) {
      EXPECT_NE(outcome.err.find(" left under the address-space limit of 15.3 MiB\n"),
                std::string::npos)
          << outcome.err;
    }
    ExpectWholeOrRefused(c, outcome, unlimited);
  }
}

// The program's threads take stacks of its own size, not the stack
// limit's (glibc sizes a thread's default stack by RLIMIT_STACK): under
// 64 KiB the workers overflowed theirs, and under 16 KiB the first thread
// too, whose stack also holds the arguments and the environment. Gases side
// by side, a gas alone on all the threads in several vessels, a single run
// and the dialogue each end whole, with the unlimited run's output. The
// environment is left out: at 16 KiB, the system's random offset of the
// stack and some 2 KiB of variables left the dynamic loader too little, in
// one start of twenty, before the program could do anything.
TEST(Study, EndsWholeUnderASmallStackLimit) {
  if (OnWindows()) GTEST_SKIP() << "Windows has no stack limit for a program's threads";
  // qemu would take the limit for its own threads, not the program's.
  if (Emulated()) GTEST_SKIP() << "the emulator's stack is not the program's";
  ASSERT_GE(UsableCpus(), 2u) << "the pool's threads need two processors to be started";
  struct Case {
    std::vector<std::string> arguments;
    std::string input;
  };
  const Case cases[] = {
      {{"--seed", "1..2", "1000", "1..3", "1", "1"}, ""},
      {{"--format=csv", "--seed", "1..200", "100", "1,2", "1", "1"}, ""},
      {{"--summary", "--seed", "1..2", "20000000", "1..3", "1", "1"}, ""},
      {{"100000000", "1", "2", "3"}, ""},
      {{"--seed", "5"}, "30000000\n1 2 3\n"},
  };
  for (const Case &c : cases) {
    Start run;
    run.arguments = c.arguments;
    run.input = c.input;
    run.bare = true;
    const Outcome unlimited = RunProgram(run);
    ASSERT_EQ(unlimited.status, 0) << unlimited.err;
    for (const rlim_t stack : {rlim_t{64} << 10, rlim_t{16} << 10}) {
      run.stack = stack;
      const Outcome limited = RunProgram(run);
      const std::string at = c.arguments[0] + "... at a stack limit of " + std::to_string(stack);
      EXPECT_EQ(limited.status, 0) << at << ": " << limited.err;
      EXPECT_TRUE(limited.out == unlimited.out) << at << ": another output";
      EXPECT_EQ(limited.err, "") << at;
    }
  }
}

}  // namespace
