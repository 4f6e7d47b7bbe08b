#include "program/study.h"

#include <algorithm>
#include <cstddef>
#include <functional>

#include "fast/fast.h"
#include "program/console.h"
#include "program/failure.h"
#include "program/input.h"
#include "program/output.h"
#include "program/run.h"
#include "program/study_values.h"
#include "program/table.h"
#include "rules/progress.h"

namespace {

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

// The vessels of a study in its order: A outermost, C innermost.
std::vector<fast::Vessel> VesselsOf(const Study &study) {
  std::vector<fast::Vessel> vessels;
  for (const double first : study.a) {
    for (const double second : study.b) {
      for (const double third : study.c) vessels.push_back({first, second, third});
    }
  }
  return vessels;
}

// Vessels that share the gases of one engine run: as many as one pass over
// a small gas takes, so that a piece costs one pass per gas.
constexpr std::size_t kVesselsPerPiece = fast::Gas::kMostVesselsPerPass;
// Seeds handed to the engine in one call: enough that the runs side by
// side keep every processor busy to near the end of a call, few enough
// that the runs' own lists of vessels stay small (some 3 MiB).
constexpr std::size_t kSeedsPerCall = 1024;

// What a row shows of its run's report.
struct Reported {
  double pressure;
  double temperature;
  std::int32_t strokes;
};

// Runs every combination of the study, each from the run state's starting
// values, and hands its row to `row` on this thread in the study's order,
// as soon as the row and every one before it are done; `showing` counts
// the runs done. Rows differing only in the vessel come from one pass over
// their gas (count, seed): the engine's runs are the gases of a count, for
// a piece of its vessels at a time and the seeds innermost, so that a
// piece's rows wait only for the piece's own gases, which the engine runs
// side by side where they are small. The reports of the piece wait for
// their rows' turn: 24 bytes a run at most. An exception from `row` ends
// the study and is thrown on.
void EachRow(const Study &study, const ShowingRuns &showing,
             const std::function<void(const Row &)> &row) {
  const std::vector<fast::Vessel> vessels = VesselsOf(study);
  const std::size_t seeds = study.seeds.size();
  std::uint64_t done = 0;
  for (const std::int32_t count : study.counts) {
    for (std::size_t from = 0; from < vessels.size(); from += kVesselsPerPiece) {
      const std::vector<fast::Vessel> piece(
          vessels.begin() + static_cast<std::ptrdiff_t>(from),
          vessels.begin() +
              static_cast<std::ptrdiff_t>(std::min(from + kVesselsPerPiece, vessels.size())));
      // Seed s's report in vessel w of the piece at s * piece.size() + w;
      // the piece's row k is that of vessel k / seeds and seed k % seeds.
      std::vector<Reported> reports(piece.size() * seeds);
      std::size_t gases = 0;    // seeds whose gas is done
      std::size_t written = 0;  // rows of the piece handed to `row`
      for (std::size_t first = 0; first < seeds; first += kSeedsPerCall) {
        std::vector<StudyRun> runs;
        for (std::size_t s = first; s < std::min(first + kSeedsPerCall, seeds); ++s) {
          runs.push_back({count, study.seeds[s], piece});
        }
        EvaluateRuns(runs, [&](std::size_t index, fast::Outcome &outcome) {
          gases = first + index + 1;
          for (std::size_t w = 0; w < piece.size(); ++w) {
            const fast::Pushed &pushed = outcome.pushed[w];
            reports[(gases - 1) * piece.size() + w] = {pushed.P, pushed.T, pushed.nn};
          }
          done += piece.size();
          showing.Done(done);
          for (; written < reports.size() && written % seeds < gases; ++written) {
            const std::size_t w = written / seeds;
            const std::size_t s = written % seeds;
            const Reported &report = reports[s * piece.size() + w];
            row({study.seeds[s], count, piece[w].a, piece[w].b, piece[w].c, report.pressure,
                 report.temperature, report.strokes});
          }
        });
      }
    }
  }
}

template <class T>
std::vector<T> Converted(const std::vector<double> &values) {
  return {values.begin(), values.end()};
}

}  // namespace

bool IsStudy(const Options &options) {
  if (options.values.empty()) return false;
  return options.format || options.summary || !options.seeds.empty() ||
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
  }
  return study;
}

void RunStudy(const Study &study, const Options &options) {
  const Table table(options.format.value_or(Format::kTable), options.precise, options.summary);
  const std::string header = table.Header();
  if (!header.empty()) WriteWhole(header, "header");
  const ShowingRuns showing(study.Runs());
  GroupRow group;
  std::size_t in_group = 0;  // runs of the group so far
  EachRow(study, showing, [&](const Row &row) {
    if (!options.summary) {
      WriteWhole(table.Line(row), "row");
      return;
    }
    if (in_group == 0) group = {row.count, row.a, row.b, row.c, {}, {}, {}};
    group.pressure.Add(row.pressure);
    group.temperature.Add(row.temperature);
    group.strokes.Add(row.strokes);
    if (++in_group == study.seeds.size()) {
      WriteWhole(table.Line(group), "row");
      in_group = 0;
    }
  });
}
