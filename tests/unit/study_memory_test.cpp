// A study's peak reckoned before it starts, and the threads and vessels a
// pass it takes within what the process has left, or its refusal.
#include "study/study_memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "engine/failure.h"
#include "engine/memory_check.h"
#include "picture/plot.h"
#include "support/failure_of.h"

namespace {

constexpr std::uint64_t kKiB = 1024;
constexpr std::uint64_t kMiB = kKiB << 10;

// The study's own holdings, by hand: its values as doubles (8 bytes each)
// and its counts and seeds again as whole numbers (4 each), 24 bytes a
// vessel, 24 a row waiting (every seed's, for each vessel of a pass but
// the first), a call's 1024 runs twice as blocks of 80 and of the pass's
// vessels (32 bytes for one, 1552 for 64: 24 each, 8 of header, rounded up
// to 16), and 1 MiB of slack; with a picture, three PlotRuns a run and
// 2 KiB a point with 256 KiB more.
TEST(StudyHolds, CountsTheValuesTheRowsWaitingACallsRunsAndThePicture) {
  struct Case {
    const char *what;
    StudyShape shape;
    std::size_t pass;
    std::uint64_t bytes;
  };
  StudyShape million;
  million.seeds = 1000000;
  StudyShape vessels;
  vessels.a = 10;
  vessels.b = 10;
  vessels.seeds = 100;
  StudyShape drawn = vessels;
  drawn.picture = true;
  const Case cases[] = {
      {"a million seeds, one vessel", million, 64,
       8 * 1000004 + 4 * 1000001 + 24 + 1024 * 2 * (80 + 32) + kMiB},
      {"100 vessels in passes of 64, 100 seeds", vessels, 64,
       8 * (1 + 10 + 10 + 1 + 100) + 4 * 101 + 24 * 100 + 24 * 63 * 100 + 1024 * 2 * (80 + 1552) +
           kMiB},
      {"the same one vessel a pass", vessels, 1,
       8 * (1 + 10 + 10 + 1 + 100) + 4 * 101 + 24 * 100 + 1024 * 2 * (80 + 32) + kMiB},
      {"the same with a picture", drawn, 1,
       8 * (1 + 10 + 10 + 1 + 100) + 4 * 101 + 24 * 100 + 1024 * 2 * (80 + 32) + kMiB +
           std::uint64_t{3} * 10000 * sizeof(PlotRun) + 2 * kKiB * 100 + 256 * kKiB},
  };
  for (const Case &c : cases) EXPECT_EQ(StudyHolds(c.shape, c.pass), c.bytes) << c.what;
}

// An engine that needs 1 MiB a thread and 64 KiB a vessel of a pass.
RunsMemory::Need Engine(unsigned threads, std::size_t vessels) {
  return {threads * kMiB + vessels * 64 * kKiB, 1000};
}

TEST(BudgetStudy, TakesTheMostThreadsThenTheMostVesselsAPassThatFit) {
  StudyShape shape;
  shape.a = 100;
  shape.seeds = 1000;
  const auto resident = [&](unsigned threads, std::size_t pass) {
    return StudyHolds(shape, pass) + Engine(threads, pass).bytes;
  };
  struct Case {
    const char *what;
    StudyLimits limits;
    unsigned threads;
    std::size_t pass;
  };
  const auto limits = [](std::uint64_t memory, std::optional<std::uint64_t> space) {
    StudyLimits figures;
    figures.memory = {memory, std::nullopt};
    if (space) figures.space = AddressSpaceLeft{*space, *space};
    figures.stack_bytes = 8 * kMiB;
    figures.arena_bytes = 0;
    figures.processors = 8;
    return figures;
  };
  const Case cases[] = {
      {"room for everything", limits(std::uint64_t{1} << 40, std::nullopt), 8, 64},
      {"exactly the most threads and 16 vessels", limits(resident(8, 16), std::nullopt), 8, 16},
      {"a byte short of that", limits(resident(8, 16) - 1, std::nullopt), 8, 8},
      // 8 threads fit no pass; 4 fit 16 vessels (1.1 MB more than one, and
      // 5 MiB for the engine), not 32 (2.2 MB more, and 6 MiB).
      {"one vessel a pass no longer fits 8 threads", limits(resident(8, 1) - 1, std::nullopt), 4,
       16},
      // Each of 8 threads started takes its stack of address space.
      {"address space for 4 threads' stacks",
       limits(std::uint64_t{1} << 40, resident(4, 64) + 32 * kMiB), 4, 64},
      // One thread is the calling one: no thread is started.
      {"address space for none", limits(std::uint64_t{1} << 40, resident(1, 64)), 1, 64},
  };
  for (const Case &c : cases) {
    const StudyBudget budget = BudgetStudy(shape, Engine, c.limits, 64);
    EXPECT_EQ(budget.threads, c.threads) << c.what;
    EXPECT_EQ(budget.vessels_per_pass, c.pass) << c.what;
  }
}

TEST(BudgetStudy, RefusesAStudyThatFitsOnNoThreadNamingTheLimit) {
  StudyShape shape;
  shape.seeds = 1000000;
  const std::uint64_t least = StudyHolds(shape, 1) + Engine(1, 1).bytes;
  struct Case {
    const char *what;
    MemoryLeft memory;
    std::optional<AddressSpaceLeft> space;
    std::string message;
  };
  const std::string needs =
      "a study of 1000000 runs needs " + ReadableSize(least) + " at its peak; ";
  const Case cases[] = {
      {"the system's memory",
       {least - 1, std::nullopt},
       std::nullopt,
       needs + ReadableSize(least - 1) + " available"},
      {"a control group's limit",
       {2 * kMiB, 12 * kMiB},
       std::nullopt,
       needs + "2.0 MiB available under the control group's limit of 12.0 MiB"},
      {"an address-space limit",
       {std::uint64_t{1} << 40, std::nullopt},
       AddressSpaceLeft{least - 1, 20 * kMiB},
       "a study of 1000000 runs needs " + ReadableSize(least) + " of address space at its peak; " +
           ReadableSize(least - 1) + " left under the address-space limit of 20.0 MiB"},
  };
  for (const Case &c : cases) {
    StudyLimits limits;
    limits.memory = c.memory;
    limits.space = c.space;
    limits.stack_bytes = 8 * kMiB;
    limits.processors = 4;
    EXPECT_EQ(FailureOf([&] { BudgetStudy(shape, Engine, limits, 64); }, kNoMemory), c.message)
        << c.what;
  }
}

}  // namespace
