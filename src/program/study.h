// A study: several counts, vessels and seeds in one call, one run for each
// combination, written as a table of runs or as a summary of each group of
// runs that differ only in the seed.
#ifndef PERFEKTGAS_PROGRAM_STUDY_H
#define PERFEKTGAS_PROGRAM_STUDY_H

#include <cstdint>
#include <string>
#include <vector>

#include "program/options.h"
#include "study/study_memory.h"

class StudyPicture;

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
  // What the plan found left for the engine's runs besides the study.
  MemoryLeft engine_left{0, std::nullopt};

  [[nodiscard]] std::uint64_t Runs() const {
    return counts.size() * a.size() * b.size() * c.size() * seeds.size();
  }
};

// Whether the call with values is a study: a list or a range among them
// or in --seed, or --format, --summary or --plot.
bool IsStudy(const Options &options);

// Whether the study's runs are written as a table: more than one run, or
// --format or --summary. A call whose lists give one value each is that
// single run, with its report.
bool AsTable(const Study &study, const Options &options);

// Every value read and checked, before anything runs. Throws a Failure
// with kBadInput for a list or range of a form not accepted (see
// study_values.h), a value refused, or more than kMostRuns runs, with the
// number there would have been; then, before the values are read, a
// Failure with kNoMemory when the study's peak (see study_memory.h) does
// not fit in what the process has left even on one thread.
Study PlanStudy(const Options &options);

// Runs every combination, count outermost, then A, B, C, the seed
// innermost, each from the run state's starting values, and writes each
// line as soon as its run, or its group's last run, and every one before
// it are done. The runs that differ only in the vessel share one pass over
// their gas, and small gases run side by side; every row has the bits of
// its single run all the same. Holds at most 24 bytes a run for the rows
// that wait for their turn, and runs within its budget. On a terminal the progress shows the runs
// done of all. Each run's row also goes to `picture`, when there is one.
void RunStudy(const Study &study, const Options &options, StudyPicture *picture = nullptr);

#endif
