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
// to 16), and 1 MiB of slack; with a picture, what the plot of its size
// holds (PictureSize and PlotBytesAtMost, below) and 64 bytes a curve;
// with the state, 24 bytes more a row waiting and 32 a seed, where rows
// wait; what the face holds besides, as it says.
TEST(StudyHolds, CountsTheValuesTheRowsWaitingACallsRunsThePictureAndTheFaces) {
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
  StudyShape state = vessels;
  state.state = true;
  StudyShape held = vessels;
  held.besides = 16 * kMiB;
  const Case cases[] = {
      {"a million seeds, one vessel", million, 64,
       8 * 1000004 + 4 * 1000001 + 24 + 1024 * 2 * (80 + 32) + kMiB},
      {"100 vessels in passes of 64, 100 seeds", vessels, 64,
       8 * (1 + 10 + 10 + 1 + 100) + 4 * 101 + 24 * 100 + 24 * 63 * 100 + 1024 * 2 * (80 + 1552) +
           kMiB},
      {"the same one vessel a pass", vessels, 1,
       8 * (1 + 10 + 10 + 1 + 100) + 4 * 101 + 24 * 100 + 1024 * 2 * (80 + 32) + kMiB},
      {"the same with the state, in passes of 64", state, 64,
       8 * (1 + 10 + 10 + 1 + 100) + 4 * 101 + 24 * 100 + 48 * 63 * 100 + 32 * 100 +
           1024 * 2 * (80 + 1552) + kMiB},
      {"the same one vessel a pass, where no row waits", state, 1,
       8 * (1 + 10 + 10 + 1 + 100) + 4 * 101 + 24 * 100 + 1024 * 2 * (80 + 32) + kMiB},
      {"the same with a picture", drawn, 1,
       8 * (1 + 10 + 10 + 1 + 100) + 4 * 101 + 24 * 100 + 1024 * 2 * (80 + 32) + kMiB +
           PlotBytesAtMost({10000, 100, 100, 10, 10, 0}) + std::uint64_t{10} * 64},
      {"the same, no picture, with what the face holds besides", held, 1,
       8 * (1 + 10 + 10 + 1 + 100) + 4 * 101 + 24 * 100 + 1024 * 2 * (80 + 32) + kMiB + 16 * kMiB},
  };
  for (const Case &c : cases) EXPECT_EQ(StudyHolds(c.shape, c.pass), c.bytes) << c.what;
}

// The picture's size from the lists' sizes: along the first list that
// varies, a curve for each value of the second; in a whole grid every
// point of as many runs, shared by two or more where there are twice the
// runs; distinct values, once read, in place of the lists' sizes.
TEST(PictureSize, FollowsFromTheListsThatVaryAndTheirDistinctValues) {
  struct Case {
    const char *what;
    StudyShape shape;
    PlotSize size;
  };
  StudyShape along_a;
  along_a.a = 1000;
  along_a.seeds = 10;
  along_a.picture = true;
  along_a.title = 77;
  StudyShape curves;
  curves.counts = 3;
  curves.c = 500;
  curves.seeds = 2;
  StudyShape one_seed;
  one_seed.b = 20000;
  StudyShape twice = one_seed;
  twice.distinct_x = 10000;
  twice.distinct_curves = 1;
  const Case cases[] = {
      {"along a, 10 seeds", along_a, {10000, 1000, 1000, 1, 1000, 77}},
      {"along count, a curve for each c", curves, {3000, 1500, 1500, 500, 3, 0}},
      {"one seed: no point shared", one_seed, {20000, 20000, 0, 1, 20000, 0}},
      {"each value of b twice", twice, {20000, 10000, 10000, 1, 10000, 0}},
  };
  for (const Case &c : cases) {
    const PlotSize size = PictureSize(c.shape);
    EXPECT_EQ(size.runs, c.size.runs) << c.what;
    EXPECT_EQ(size.points, c.size.points) << c.what;
    EXPECT_EQ(size.shared, c.size.shared) << c.what;
    EXPECT_EQ(size.curves, c.size.curves) << c.what;
    EXPECT_EQ(size.per_curve, c.size.per_curve) << c.what;
    EXPECT_EQ(size.title, c.size.title) << c.what;
  }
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
    EXPECT_EQ(budget.peak, resident(c.threads, c.pass)) << c.what;
  }
}

// Fewer threads than the processors: how many, and the limit that the
// threads tried before did not fit in.
TEST(BudgetStudy, SaysWhichLimitSlowedIt) {
  StudyShape shape;
  shape.a = 100;
  shape.seeds = 1000;
  const auto resident = [&](unsigned threads, std::size_t pass) {
    return StudyHolds(shape, pass) + Engine(threads, pass).bytes;
  };
  struct Case {
    const char *what;
    MemoryLeft memory;
    std::optional<AddressSpaceLeft> space;
    std::optional<std::string> slowed;  // the limit named; nothing: all 6 threads
  };
  const Case cases[] = {
      {"room for all", {std::uint64_t{1} << 40, std::nullopt}, std::nullopt, std::nullopt},
      {"a control group",
       {resident(3, 1), 64 * kMiB},
       std::nullopt,
       "the control group's limit of 64.0 MiB"},
      {"the system's memory",
       {resident(1, 1), std::nullopt},
       std::nullopt,
       "the memory available (" + ReadableSize(resident(1, 1)) + ")"},
      {"the data limit",
       {std::uint64_t{1} << 40, std::nullopt},
       AddressSpaceLeft{resident(3, 64) + 24 * kMiB, 100 * kMiB, "the data limit"},
       "the data limit of 100.0 MiB"},
  };
  for (const Case &c : cases) {
    StudyLimits limits;
    limits.memory = c.memory;
    limits.space = c.space;
    limits.stack_bytes = 8 * kMiB;
    limits.processors = 6;
    const StudyBudget budget = BudgetStudy(shape, Engine, limits, 64);
    ASSERT_EQ(budget.slowed.has_value(), c.slowed.has_value()) << c.what;
    if (!c.slowed) continue;
    EXPECT_EQ(budget.slowed->threads, budget.threads) << c.what;
    EXPECT_LT(budget.threads, 6u) << c.what;
    EXPECT_EQ(budget.slowed->processors, 6u) << c.what;
    EXPECT_EQ(budget.slowed->limit, *c.slowed) << c.what;
  }
  EXPECT_EQ(SlowedNote({1, 15, "the address-space limit of 22.9 MiB"}),
            "running on 1 thread of 15, to fit in the address-space limit of 22.9 MiB");
  EXPECT_EQ(SlowedNote({3, 4, "the control group's limit of 16.0 MiB"}),
            "running on 3 threads of 4, to fit in the control group's limit of 16.0 MiB");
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
      {"a data limit",
       {std::uint64_t{1} << 40, std::nullopt},
       AddressSpaceLeft{least - 1, 20 * kMiB, "the data limit"},
       "a study of 1000000 runs needs " + ReadableSize(least) + " of address space at its peak; " +
           ReadableSize(least - 1) + " left under the data limit of 20.0 MiB"},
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
