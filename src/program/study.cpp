#include "program/study.h"

#include <algorithm>
#include <cstdlib>

#include "model/perfektgas.h"
#include "program/console.h"
#include "program/failure.h"
#include "program/input.h"
#include "program/output.h"
#include "program/run.h"
#include "program/study_picture.h"
#include "program/study_values.h"
#include "program/table.h"
#include "rules/progress.h"

namespace {

// The run state and the C library's generator back where a process starts
// them: the run tells the generator by its first values from srand(1), and
// any other start would leave the run to the model.
void StartAfresh() {
  ResetRunState();
  std::srand(1);
}

// One run from the starting values, as the single run of these values
// does it; its arrays are released however it ends.
Row RunOnce(std::int32_t count, double first, double second, double third, std::uint32_t seed) {
  StartAfresh();
  buffer = count;
  a = first;
  b = second;
  c = third;
  Perfektgas N;
  Run run(N, seed);  // gives the arrays back however the run ends
  run.Ensemble();
  run.Push();
  N.Temp();
  N.Hit();
  return {seed, count, first, second, third, P, T, nn};
}

// Shows the runs done of all on a terminal for its scope. The runs' own
// calls of Progress, which count particles, are kept from the display.
class ShowingRuns {
 public:
  explicit ShowingRuns(std::uint64_t runs) : runs_(runs) {
    StartProgress(static_cast<std::int32_t>(runs), "runs");
    show_ = Progress;
    Progress = nullptr;
  }
  ~ShowingRuns() {
    Progress = show_;
    EndProgress();
  }
  ShowingRuns(const ShowingRuns &) = delete;
  ShowingRuns &operator=(const ShowingRuns &) = delete;

  void Done(std::uint64_t done) const {
    if (show_ != nullptr) show_("Running", static_cast<std::int32_t>(std::min(done, runs_)));
  }

 private:
  std::uint64_t runs_;
  void (*show_)(const char *, std::int32_t) = nullptr;
};

template <class T>
std::vector<T> Converted(const std::vector<double> &values) {
  return {values.begin(), values.end()};
}

}  // namespace

bool IsStudy(const Options &options) {
  if (options.values.empty()) return false;
  return options.format || options.summary || options.plot || !options.seeds.empty() ||
         std::any_of(options.values.begin(), options.values.end(), IsList);
}

bool AsTable(const Study &study, const Options &options) {
  return study.Runs() > 1 || options.format || options.summary;
}

Study PlanStudy(const Options &options) {
  const auto extent = [](const char *which) {
    return ValueKind{std::string("the vessel's ") + which + " extent", false,
                     [which](const std::string &text) { return ExtentFrom(text, which); }};
  };
  const ValueList counts(
      options.values.at(0),
      {"the count of particles", true, [](const std::string &text) { return CountFrom(text); }});
  const ValueList first(options.values.at(1), extent("first"));
  const ValueList second(options.values.at(2), extent("second"));
  const ValueList third(options.values.at(3), extent("third"));
  // A single seed was checked with the options; without one, the gas of
  // srand(1).
  const ValueList seeds(
      options.seeds.empty() ? std::to_string(options.seed.value_or(1)) : options.seeds,
      {"the seed", true, [](const std::string &text) { return SeedFrom(text); }});

  Tally runs(1);
  for (const ValueList *list : {&counts, &first, &second, &third, &seeds}) runs *= list->Size();
  if (!runs.AtMost(kMostRuns)) {
    throw Failure(kBadInput, "a study may have at most " + std::to_string(kMostRuns) +
                                 " runs, and this one would have " + runs.Text());
  }
  Study study;
  study.counts = Converted<std::int32_t>(counts.Values());
  study.a = first.Values();
  study.b = second.Values();
  study.c = third.Values();
  study.seeds = Converted<std::uint32_t>(seeds.Values());
  for (const ValueList *list : {&counts, &first, &second, &third}) {
    study.texts.push_back(list->FirstText());
    study.geometric.push_back(list->Geometric());
  }
  return study;
}

void RunStudy(const Study &study, const Options &options, StudyPicture *picture) {
  const Table table(options.format.value_or(Format::kTable), options.precise, options.summary);
  const std::string header = table.Header();
  if (!header.empty()) WriteWhole(header, "header");
  const ShowingRuns showing(study.Runs());
  std::uint64_t done = 0;
  for (const std::int32_t count : study.counts) {
    for (const double first : study.a) {
      for (const double second : study.b) {
        for (const double third : study.c) {
          GroupRow group{count, first, second, third, {}, {}, {}};
          for (const std::uint32_t seed : study.seeds) {
            const Row row = RunOnce(count, first, second, third, seed);
            if (picture != nullptr) picture->Add(row);
            if (options.summary) {
              group.pressure.Add(row.pressure);
              group.temperature.Add(row.temperature);
              group.strokes.Add(row.strokes);
            } else {
              WriteWhole(table.Line(row), "row");
            }
            showing.Done(++done);
          }
          if (options.summary) WriteWhole(table.Line(group), "row");
        }
      }
    }
  }
}
