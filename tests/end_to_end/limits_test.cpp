// End to end: the built program within limits of memory, its messages and
// exit statuses when a run does not fit (see program.h for how it is
// started).
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "platform/processors.h"
#include "support/folder.h"
#include "support/program.h"
#include "support/terminal.h"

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

// A table of studies, single and several seeds, with a picture and
// without, small and larger, each under a table of limits: every one ends
// whole, its rows and its picture those of the run without a limit, or is
// refused with status 2 before its first byte; the largest limit runs
// each whole. Their reckoning once fell short of what the picture held
// (killed after every row) and far above it (refused where it fit).
struct LimitedStudy {
  const char *what;
  std::vector<std::string> arguments;  // "--plot=" is followed by the picture's path
};

const LimitedStudy kLimitedStudies[] = {
    {"1000 seeds, no picture", {"--format=csv", "--seed", "1..1000", "10", "1", "1", "1"}},
    {"10 seeds, 1000 points", {"--seed", "1..10", "--plot=", "1000", "1..1000", "1", "1"}},
    {"1 seed, 20000 points", {"--format=csv", "--plot=", "10", "1..20000", "1", "1"}},
    {"20 seeds, 3 curves", {"--seed", "1..20", "--plot=", "10", "1..500", "1..3", "1"}},
};

// `study` run under `limit` as `under` sets it, each outcome held to the
// unlimited run's.
void ExpectEachWholeOrRefused(const std::vector<std::uint64_t> &limits,
                              const std::function<void(Start &, std::uint64_t)> &under) {
  const Folder folder;
  const std::string svg = folder.Path("p.svg");
  for (const LimitedStudy &study : kLimitedStudies) {
    Start run;
    for (const std::string &argument : study.arguments) {
      run.arguments.push_back(argument == "--plot=" ? argument + svg : argument);
    }
    const Outcome unlimited = RunProgram(run);
    ASSERT_EQ(unlimited.status, 0) << study.what << ": " << unlimited.err;
    const std::string picture = Slurp(svg);
    for (const std::uint64_t limit : limits) {
      std::remove(svg.c_str());
      under(run, limit);
      const Outcome outcome = RunProgram(run);
      const std::string at = std::string(study.what) + " at " + std::to_string(limit) + " bytes";
      if (outcome.status == 0) {
        EXPECT_EQ(outcome.err, "") << at;
        EXPECT_TRUE(outcome.out == unlimited.out) << at << ": not the rows without the limit";
        EXPECT_TRUE(Slurp(svg) == picture) << at << ": not the picture without the limit";
      } else {
        EXPECT_EQ(outcome.status, 2) << at << ": " << outcome.err;
        EXPECT_TRUE(outcome.out.empty()) << at << ": " << outcome.out.size() << " bytes written";
        EXPECT_EQ(outcome.err.rfind("perfektgas: a study of ", 0), 0u) << at << ": " << outcome.err;
        EXPECT_NE(outcome.err.find(" at its peak; "), std::string::npos)
            << at << ": " << outcome.err;
      }
      if (limit == limits.back()) {
        EXPECT_EQ(outcome.status, 0) << at << ": " << outcome.err;
      }
    }
  }
}

TEST(Study, EachOfATableUnderAMemoryGroupRunsWholeOrIsRefusedBeforeItsFirstByte) {
  if (OnWindows()) GTEST_SKIP() << "the Windows program reads no control group";
  const MemoryGroup group(std::uint64_t{64} << 20);
  if (!group.Made()) {
    // As above: where the machine keeps its groups to itself, the
    // address-space and data limits below are the real limits.
    ASSERT_TRUE(AddressSpaceLimitable() && !Emulated())
        << "neither a memory control group (" << group.Why()
        << ") nor an address-space limit for the studies";
    return;
  }
  // The sanitizers and an emulator hold far more than the program's own:
  // the group could be made, which is what can be held there.
  if (!AddressSpaceLimitable() || Emulated()) return;
  std::vector<std::unique_ptr<MemoryGroup>> groups;
  const std::vector<std::uint64_t> limits = {std::uint64_t{6} << 20, std::uint64_t{10} << 20,
                                             std::uint64_t{16} << 20, std::uint64_t{24} << 20,
                                             std::uint64_t{64} << 20};
  ExpectEachWholeOrRefused(limits, [&](Start &run, std::uint64_t limit) {
    groups.push_back(std::make_unique<MemoryGroup>(limit));
    ASSERT_TRUE(groups.back()->Made()) << groups.back()->Why();
    run.memory_group = groups.back().get();
  });
}

TEST(Study, EachOfATableUnderAnAddressSpaceLimitRunsWholeOrIsRefusedBeforeItsFirstByte) {
  if (!AddressSpaceLimitable() || Emulated()) {
    GTEST_SKIP() << "the address space is not the program's own here";
  }
  const std::vector<std::uint64_t> limits = {24000000, 48000000, 96000000, 400000000};
  ExpectEachWholeOrRefused(limits, [](Start &run, std::uint64_t limit) {
    run.address_space = static_cast<rlim_t>(limit);
  });
}

TEST(Study, EachOfATableUnderADataLimitRunsWholeOrIsRefusedBeforeItsFirstByte) {
  if (!AddressSpaceLimitable() || Emulated()) {
    GTEST_SKIP() << "the data segment is not the program's own here";
  }
  // 64000 KiB once wrote every row, then ran out of memory.
  const std::vector<std::uint64_t> limits = {16000000, 32000000, 65536000, 400000000};
  ExpectEachWholeOrRefused(
      limits, [](Start &run, std::uint64_t limit) { run.data = static_cast<rlim_t>(limit); });
}

// A single run takes the threads that fit, as a study does, or is refused
// naming the amounts and the limit: under a small address-space limit it
// once said only "ran out of memory", and in a 16 MiB group it was refused
// although it fit on one thread.
TEST(Dialogue, ASingleRunTakesTheThreadsThatFitOrIsRefusedNamingTheLimit) {
  if (!AddressSpaceLimitable() || Emulated()) {
    GTEST_SKIP() << "the address space is not the program's own here";
  }
  struct Case {
    const char *what;
    rlim_t address_space;
    std::uint64_t group;  // bytes; 0: none
    std::string refusal;  // empty: the report, as without a limit
  };
  const std::string needs = "perfektgas: a run of 2147483647 particles needs ";
  const Case cases[] = {
      {"8 MB of address space", 8000000, 0,
       " of address space; 0.0 MiB left under the address-space limit of 7.6 MiB\n"},
      {"40 MB of address space", 40000000, 0, ""},
      {"a 4 MiB group", 0, std::uint64_t{4} << 20,
       " available under the control group's limit of 4.0 MiB\n"},
      {"a 16 MiB group", 0, std::uint64_t{16} << 20, ""},
  };
  Start run;
  run.arguments = {"2147483647", "10", "10", "10"};
  const Outcome unlimited = RunProgram(run);
  ASSERT_EQ(unlimited.status, 0) << unlimited.err;
  for (const Case &c : cases) {
    std::unique_ptr<MemoryGroup> group;
    if (c.group != 0) {
      group = std::make_unique<MemoryGroup>(c.group);
      // Where the machine keeps its groups to itself, the address-space
      // limits are the real limits here.
      if (!group->Made()) continue;
    }
    run.memory_group = group.get();
    run.address_space = c.address_space;
    const Outcome outcome = RunProgram(run);
    if (c.refusal.empty()) {
      EXPECT_EQ(outcome.status, 0) << c.what << ": " << outcome.err;
      EXPECT_EQ(outcome.err, "") << c.what;
      EXPECT_EQ(outcome.out, unlimited.out) << c.what;
      continue;
    }
    EXPECT_EQ(outcome.status, 2) << c.what;
    EXPECT_EQ(outcome.out, "") << c.what;
    EXPECT_EQ(outcome.err.rfind(needs, 0), 0u) << c.what << ": " << outcome.err;
    const std::size_t end = outcome.err.size() - std::min(outcome.err.size(), c.refusal.size());
    if (c.refusal.rfind(" of address space; 0.0", 0) == 0) {
      // What is left depends on the loader's mappings: only its form.
      EXPECT_NE(outcome.err.find(" of address space; "), std::string::npos) << outcome.err;
      EXPECT_NE(outcome.err.find(" left under the address-space limit of 7.6 MiB\n"),
                std::string::npos)
          << outcome.err;
    } else {
      EXPECT_EQ(outcome.err.substr(end), c.refusal) << c.what << ": " << outcome.err;
    }
  }
}

// Slowed to fit, a run or a study says so once at a terminal, before its
// work: how many threads and which limit. Not on a pipe (the tests above
// hold their stderr empty). Kept to two processors, each is run under
// address-space limits from 8 MiB up, in steps far smaller than a thread
// takes, until one lets it run on one thread of the two: wherever that
// limit lies for this build, the search meets it.
TEST(Dialogue, SlowedToFitItSaysSoOnceAtATerminal) {
  if (!AddressSpaceLimitable() || Emulated()) {
    GTEST_SKIP() << "the address space is not the program's own here";
  }
  cpu_set_t two;
  CPU_ZERO(&two);
  {
    cpu_set_t usable;
    ASSERT_EQ(sched_getaffinity(0, sizeof usable, &usable), 0);
    int taken = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu) {
      if (CPU_ISSET(cpu, &usable)) {
        CPU_SET(cpu, &two);
        ++taken;
      }
    }
    ASSERT_EQ(taken, 2) << "one processor: no run is slowed to fit, the premise of this test";
  }
  const std::vector<std::vector<std::string>> runs = {
      {"1000000", "10", "10", "10"},
      {"--seed", "1..3", "1000000", "10", "10", "10"},
  };
  const std::string note =
      "perfektgas: running on 1 thread of 2, to fit in the address-space limit of ";
  for (const std::vector<std::string> &arguments : runs) {
    std::vector<std::string> command = Command();
    command.insert(command.end(), arguments.begin(), arguments.end());
    const std::vector<char *> argv = Argv(command);
    const std::string what = arguments.size() == 4 ? "the run" : "the study";
    std::string slowed;
    for (rlim_t limit = rlim_t{8} << 20; limit <= rlim_t{64} << 20 && slowed.empty();
         limit += rlim_t{256} << 10) {
      int master = -1;
      const pid_t pid = terminal::ForkOnTerminal(master, 200);
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        const rlimit space{limit, limit};
        if (sched_setaffinity(0, sizeof two, &two) != 0 || setrlimit(RLIMIT_AS, &space) != 0) {
          _exit(126);
        }
        execvp(argv[0], argv.data());
        _exit(127);
      }
      std::string seen;
      terminal::ReadInto(master, seen, [](const std::string &) { return false; });
      int status = 0;
      waitpid(pid, &status, 0);
      close(master);
      if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && seen.rfind(note, 0) == 0) slowed = seen;
    }
    ASSERT_FALSE(slowed.empty()) << what << ": no limit had it run on one thread of two";
    const std::size_t line = slowed.find("\r\n");
    ASSERT_NE(line, std::string::npos) << slowed;
    EXPECT_TRUE(std::regex_match(slowed.substr(note.size(), line - note.size()),
                                 std::regex("[0-9]+\\.[0-9] MiB")))
        << what << ": " << slowed;
    EXPECT_EQ(slowed.find("perfektgas: running on", 1), std::string::npos)
        << what << ": said more than once";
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
  // qemu needs more than 24 KiB of stack itself (it crashes under 16), and
  // gives the program's first thread 8 MiB whatever the limit; the threads
  // the program starts are sized by the limit it reads, the host's.
  const std::vector<rlim_t> stacks = Emulated()
                                         ? std::vector<rlim_t>{rlim_t{64} << 10}
                                         : std::vector<rlim_t>{rlim_t{64} << 10, rlim_t{16} << 10};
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
    for (const rlim_t stack : stacks) {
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
