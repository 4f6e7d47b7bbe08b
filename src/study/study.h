// A study: several counts, vessels and seeds in one call, one run for each
// combination, written as a table of runs or as a summary of each group of
// runs that differ only in the seed.
#ifndef PERFEKTGAS_STUDY_STUDY_H
#define PERFEKTGAS_STUDY_STUDY_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/run.h"
#include "fast/run_state.h"
#include "study/face_types.h"
#include "study/study_memory.h"
#include "study/study_values.h"
#include "study/table.h"

// The most runs a study may have.
constexpr std::uint64_t kMostRuns = 1000000;

struct Study {
  // The values of COUNT, A, B, C and the seeds, each in the order given;
  // without --seed the one seed 1, whose gas the unseeded run draws.
  std::vector<std::int32_t> counts;
  std::vector<double> a;
  std::vector<double> b;
  std::vector<double> c;
  std::vector<std::uint32_t> seeds;
  // COUNT A B C as the texts their first values were checked as: for a
  // call of one value each, the four values of a single run.
  std::vector<std::string> texts;
  // For each of COUNT, A, B, C: whether its list holds a geometric range.
  std::vector<bool> geometric;
  // The threads and the vessels a pass it runs with, within the memory
  // and the address space it had when it was planned.
  StudyBudget budget;
  // Whether each row carries its run's state (Row::state), which the rows
  // that wait for their turn then hold too.
  bool state = false;
  // What the plan found left for the engine's runs besides the study.
  MemoryLeft engine_left{0, std::nullopt};

  [[nodiscard]] std::uint64_t Runs() const {
    return counts.size() * a.size() * b.size() * c.size() * seeds.size();
  }
};

// Every value read and checked, before anything runs, each as the
// command line checks it, and the study's budget of threads and vessels a
// pass set for the runs `controls` asks for (with `picture`, every run's
// point kept for a picture titled in `title_bytes`; `besides`: bytes the
// caller holds for the study at most besides, counted in its peak). Throws
// a Failure with kBadInput, in the command line's order: a single seed
// refused, a refused PERFEKTGAS_SIMD (CheckSimd), a list or range of a form
// not accepted (see study_values.h), a value refused, or more than
// kMostRuns runs, with the number there would have been; then, before the
// values are read, a Failure with kNoMemory when the study's peak (see
// study_memory.h) does not fit in what the process has left even on one
// thread. With `state`, every row carries its run's state. RunStudy needs
// the same controls.
Study PlanStudy(const ValueTexts &texts, const Controls &controls, bool picture = false,
                std::size_t title_bytes = 0, bool state = false, std::uint64_t besides = 0);

// How each value of the count, of the vessel's `which` ("first", "second",
// "third") extent and of the seed is checked: as the single value of that
// argument, under its name in messages.
ValueKind CountKind();
ValueKind ExtentKind(const char *which);
ValueKind SeedKind();

// Runs every combination, count outermost, then A, B, C, the seed
// innermost, each from the run state's start values, and hands each row to
// `row` as soon as its run and every one before it are done. The runs that
// differ only in the vessel share one pass over their gas, and small gases
// run side by side; every row has the bits of its single run all the same.
// Holds at most 24 bytes a run for the rows that wait for their turn (48,
// and 32 a seed, with the state), and
// runs within its budget (controls.threads gives way to the budget's).
// With controls.progress, the runs, and `row`, run on a thread of the
// pool while the calling thread tells controls.progress the runs' worth of
// work done of all ("Running"), each run's share its gas's particles (see
// Watched in engine/run.h); when it returns false, throws Stopped. An
// exception from `row` ends the study and is thrown on.
void RunStudy(const Study &study, const Controls &controls,
              const std::function<void(const Row &)> &row);

// What a row shows of the run state a run left.
RowState RowStateOf(const RunState &state);

#endif
