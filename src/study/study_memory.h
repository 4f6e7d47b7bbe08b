// What a study holds at its peak, known before it starts, and the threads
// and passes it runs with so that the peak fits in the memory and the
// address space the process has: a study under a limit runs whole, with
// fewer threads or fewer vessels a pass where that fits, or is refused
// before its first row.
#ifndef PERFEKTGAS_STUDY_STUDY_MEMORY_H
#define PERFEKTGAS_STUDY_STUDY_MEMORY_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

#include "engine/memory_check.h"
#include "engine/run.h"
#include "picture/plot.h"
#include "platform/memory.h"

// How many values each of a study's lists has, and what it writes.
struct StudyShape {
  std::uint64_t counts = 1;
  std::uint64_t a = 1;
  std::uint64_t b = 1;
  std::uint64_t c = 1;
  std::uint64_t seeds = 1;
  bool picture = false;  // --plot: every run's point kept until the end
  bool state = false;    // every row with its run's state
  // Of the picture: its title's bytes, and the distinct values of the
  // lists it varies (its x, its curves), as far as they are known; nothing:
  // as many as the list has.
  std::uint64_t title = 0;
  std::optional<std::uint64_t> distinct_x;
  std::optional<std::uint64_t> distinct_curves;
  // Bytes the face holds besides for the study at most, all the while:
  // the page's rows on their way to it, say.
  std::uint64_t besides = 0;

  [[nodiscard]] std::uint64_t Vessels() const { return a * b * c; }
  [[nodiscard]] std::uint64_t Runs() const { return counts * Vessels() * seeds; }
};

// How a study runs: on how many threads, and with how many vessels at
// most sharing one pass over a gas (the rows of all but the first wait
// for every seed's gas of the pass).
struct StudyBudget {
  unsigned threads = 1;
  std::size_t vessels_per_pass = 1;
  std::uint64_t peak = 0;  // resident bytes the study holds at its peak so, at most
  // Fewer threads than the processors, and the limit that made them so.
  std::optional<Slowed> slowed;
};

// The picture's size (see PlotSize) for `shape`: along the first of
// COUNT, A, B, C with several values, a curve for each value of the second.
PlotSize PictureSize(const StudyShape &shape);

// Bytes the study itself holds at its peak with `vessels_per_pass`, beyond
// what the engine needs for its runs: its values as they are read, its
// vessels, the rows that wait for their turn, the runs of one call of the
// engine, for a picture, every run's point and the picture's text, and
// what the face holds besides.
std::uint64_t StudyHolds(const StudyShape &shape, std::size_t vessels_per_pass);

// What the process may still take, and what every thread costs it.
struct StudyLimits {
  MemoryLeft memory;                      // resident memory left
  std::optional<AddressSpaceLeft> space;  // under an address-space limit
  std::uint64_t stack_bytes = 0;          // of address space, a thread's stack
  std::uint64_t arena_bytes = 0;          // of address space, a thread's allocator arena
  unsigned processors = 1;                // the most threads worth running
};

// The figures of this process now.
StudyLimits LimitsNow();

// The engine's need for runs of `vessels` vessels each on `threads`
// threads (see RunsMemory::Bytes).
using EngineNeed = std::function<RunsMemory::Need(unsigned threads, std::size_t vessels)>;

// Before: `shape` is the study's, `engine` its engine's need.
// After: the budget with the most threads, then the most vessels a pass
// (at most `most_per_pass`), whose peak fits in `limits`. Throws a Failure
// with kNoMemory when not even one thread and one vessel a pass fits: one
// line naming what the study needs at least and what is left, with the
// limit that leaves it.
StudyBudget BudgetStudy(const StudyShape &shape, const EngineNeed &engine,
                        const StudyLimits &limits, std::size_t most_per_pass);

#endif
