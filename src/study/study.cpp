#include "study/study.h"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <optional>
#include <utility>

#include "engine/failure.h"
#include "fast/fast.h"
#include "study/study_memory.h"
#include "study/study_values.h"
#include "study/value_text.h"

namespace {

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

// Runs handed to the engine in one call: enough that the runs side by
// side keep every processor busy to near the end of a call and that the
// call's own costs (the generator told, the memory read, the threads
// started) are small beside them, few enough that the runs' lists of
// vessels stay small (at most some 3 MiB).
constexpr std::size_t kRunsPerCall = 1024;

// What a row shows of its run's report.
struct Reported {
  double pressure;
  double temperature;
  std::int32_t strokes;
};

// What a row of a study with the state holds of it beyond its report: the
// wall sums, which differ by vessel, and, once a seed, what its gas left
// (t after Push is the same in every vessel of a gas).
struct Sums {
  double P1, P2, P3;
};
struct GasState {
  double t, dlr, ri, v;
};

// A count and a piece of the study's vessels: the rows of every seed's gas
// in those vessels, which only these gases hold up.
struct Piece {
  std::int32_t count;
  std::size_t from;  // the first vessel's place among the study's
  std::size_t size;
};

// The rows of one piece, handed to `row` in the study's order, the seed
// innermost, as the piece's gases are done in the order of the seeds. The
// first vessel's rows go as each gas is done; the others' reports wait
// for their rows' turn: 24 bytes a run, and with the state 24 more and 32
// a seed.
class PieceRows {
 public:
  PieceRows(const Study &study, const std::vector<fast::Vessel> &vessels, const Piece &piece)
      : study_(study),
        vessels_(vessels.data() + piece.from),
        piece_(piece),
        reports_((piece.size - 1) * study.seeds.size()),
        sums_(study.state ? reports_.size() : 0),
        gas_states_(study.state && piece.size > 1 ? study.seeds.size() : 0) {}

  // The next seed's gas is done: its rows, and every row of the piece
  // that waited for it only, go to `row`.
  void Done(const fast::Outcome &outcome, const std::function<void(const Row &)> &row) {
    const std::size_t seeds = study_.seeds.size();
    const std::size_t waiting = piece_.size - 1;
    // Seed s's report in vessel w > 0 at s * waiting + w - 1.
    for (std::size_t w = 1; w < piece_.size; ++w) {
      const fast::Pushed &pushed = outcome.pushed[w];
      reports_[gases_ * waiting + w - 1] = {pushed.P, pushed.T, pushed.nn};
      if (study_.state) sums_[gases_ * waiting + w - 1] = {pushed.P1, pushed.P2, pushed.P3};
    }
    if (!gas_states_.empty()) {
      const fast::Ensembled &after = outcome.ensembled;
      gas_states_[gases_] = {outcome.pushed[1].t, after.dlr, after.ri, after.v};
    }
    ++gases_;
    // Row k of the piece: vessel k / seeds, seed k % seeds. Those of the
    // first vessel are each written as its gas is done, the last one.
    const std::size_t rows = piece_.size * seeds;
    for (; written_ < rows && written_ % seeds < gases_; ++written_) {
      const std::size_t w = written_ / seeds;
      const fast::Vessel &vessel = vessels_[w];
      const std::size_t s = written_ % seeds;
      const fast::Pushed &first = outcome.pushed[0];
      const Reported report =
          w == 0 ? Reported{first.P, first.T, first.nn} : reports_[s * waiting + w - 1];
      Row written{study_.seeds[s], piece_.count,    vessel.a,           vessel.b,
                  vessel.c,        report.pressure, report.temperature, report.strokes};
      if (study_.state) written.state = RowStateOf(StateOf(outcome, s, w));
      row(written);
    }
  }

 private:
  // The state of seed s's run in vessel w, once its report is at hand:
  // the outcome is seed s's own for the first vessel.
  [[nodiscard]] RunState StateOf(const fast::Outcome &outcome, std::size_t s, std::size_t w) const {
    const fast::Vessel &vessel = vessels_[w];
    if (w == 0) return fast::StateOf(outcome.ensembled, outcome.pushed[0], vessel);
    const std::size_t at = s * (piece_.size - 1) + w - 1;
    const GasState &gas = gas_states_[s];
    fast::Ensembled after{};
    after.dlr = gas.dlr;
    after.ri = gas.ri;
    after.v = gas.v;
    fast::Pushed pushed{};
    pushed.t = gas.t;
    pushed.P1 = sums_[at].P1;
    pushed.P2 = sums_[at].P2;
    pushed.P3 = sums_[at].P3;
    pushed.P = reports_[at].pressure;
    pushed.T = reports_[at].temperature;
    pushed.nn = reports_[at].strokes;
    return fast::StateOf(after, pushed, vessel);
  }

  const Study &study_;
  const fast::Vessel *vessels_;
  Piece piece_;
  std::vector<Reported> reports_;
  std::vector<Sums> sums_;            // with the state, beside reports_
  std::vector<GasState> gas_states_;  // with the state, a seed's, for vessels but the first
  std::size_t gases_ = 0;             // seeds whose gas is done
  std::size_t written_ = 0;           // rows handed to `row`
};

// Runs every combination of the study, each from the run state's starting
// values, and hands its row to `row` on this thread in the study's order,
// as soon as the row and every one before it are done, each run's
// fast::WorkOf added to `tally`, which may stop the study. Rows differing
// only in the vessel come from one pass over their gas (count, seed): the
// engine's runs are the gases of each piece of a count's vessels, the
// seeds innermost, so that a piece's rows wait only for the piece's own
// gases, which the engine runs side by side where they are small. An
// exception from `row` ends the study and is thrown on.
void EachRow(const Study &study, const Controls &controls,
             const std::function<void(const Row &)> &row, fast::Tally &tally) {
  const std::vector<fast::Vessel> vessels = VesselsOf(study);
  std::vector<GasInVessels> runs;
  std::vector<std::pair<Piece, std::size_t>> of_run;  // each run's piece and seed
  std::optional<PieceRows> writing;
  // What was left when the study was planned, less what the study itself
  // holds: the engine's checks of each count are held to the figure the
  // plan fitted in, and do not refuse, midway, what it found to fit.
  const MemoryLeft left = study.engine_left;
  Controls budgeted = controls;
  budgeted.threads = study.budget.threads;
  budgeted.progress = nullptr;
  const auto evaluate = [&] {
    EvaluateGases(
        runs, budgeted,
        [&](std::size_t index, fast::Outcome &outcome) {
          const auto &[piece, seed] = of_run[index];
          // A piece's gases come one after another, from its first seed on.
          if (seed == 0) writing.emplace(study, vessels, piece);
          writing->Done(outcome, row);
          tally.StopHere();
        },
        left, &tally);
    runs.clear();
    of_run.clear();
  };
  for (const std::int32_t count : study.counts) {
    const std::size_t per_piece = study.budget.vessels_per_pass;
    for (std::size_t from = 0; from < vessels.size(); from += per_piece) {
      const Piece piece{count, from, std::min(per_piece, vessels.size() - from)};
      const auto first = vessels.begin() + static_cast<std::ptrdiff_t>(from);
      const std::vector<fast::Vessel> in(first, first + static_cast<std::ptrdiff_t>(piece.size));
      for (std::size_t seed = 0; seed < study.seeds.size(); ++seed) {
        runs.push_back({count, study.seeds[seed], in});
        of_run.emplace_back(piece, seed);
        if (runs.size() == kRunsPerCall) evaluate();
      }
    }
  }
  if (!runs.empty()) evaluate();
}

template <class T>
std::vector<T> Converted(const std::vector<double> &values) {
  return {values.begin(), values.end()};
}

// The number of distinct values of `values` (0 and -0 one value).
template <class T>
std::uint64_t Distinct(const std::vector<T> &values) {
  std::vector<double> sorted(values.begin(), values.end());
  for (double &value : sorted) value = value == 0 ? 0.0 : value;
  std::sort(sorted.begin(), sorted.end());
  return static_cast<std::uint64_t>(std::unique(sorted.begin(), sorted.end()) - sorted.begin());
}

}  // namespace

ValueKind CountKind() {
  return {"the count of particles", true, [](const std::string &text) { return CountFrom(text); }};
}

ValueKind ExtentKind(const char *which) {
  return {std::string("the vessel's ") + which + " extent", false,
          [which](const std::string &text) { return ExtentFrom(text, which); }};
}

ValueKind SeedKind() {
  return {"the seed", true, [](const std::string &text) { return SeedFrom(text); }};
}

Study PlanStudy(const ValueTexts &texts, const Controls &controls, bool picture,
                std::size_t title_bytes, bool state, std::uint64_t besides) {
  // A single seed first, as the command line reads it with its options,
  // before the vector path and the values; a list of seeds after the
  // values, as the command line reads it then.
  if (!texts.seed.empty() && !IsList(texts.seed)) SeedFrom(texts.seed);
  CheckSimd();
  const ValueList counts(texts.count, CountKind());
  const ValueList first(texts.a, ExtentKind("first"));
  const ValueList second(texts.b, ExtentKind("second"));
  const ValueList third(texts.c, ExtentKind("third"));
  // Without a seed, the gas of srand(1).
  const ValueList seeds(texts.seed.empty() ? "1" : texts.seed, SeedKind());

  Tally runs(1);
  for (const ValueList *list : {&counts, &first, &second, &third, &seeds}) runs *= list->Size();
  if (!runs.AtMost(kMostRuns)) {
    throw Failure(kBadInput, "a study may have at most " + std::to_string(kMostRuns) +
                                 " runs, and this one would have " + runs.Shown());
  }
  Study study;
  study.state = state;
  study.counts = Converted<std::int32_t>(counts.Values());
  // The peak bounded before the other values, the largest part of what a
  // study of many seeds holds, are read.
  StudyShape shape;
  shape.counts = counts.Size().Value();
  shape.a = first.Size().Value();
  shape.b = second.Size().Value();
  shape.c = third.Size().Value();
  shape.seeds = seeds.Size().Value();
  shape.picture = picture;
  shape.title = title_bytes;
  shape.state = state;
  shape.besides = besides;
  const RunsMemory engine(study.counts, controls);
  StudyLimits limits = LimitsNow();
  if (controls.threads != 0) limits.processors = controls.threads;
  const auto budget = [&] {
    study.budget = BudgetStudy(
        shape,
        [&](unsigned threads, std::size_t vessels) { return engine.Bytes(threads, vessels); },
        limits, fast::Gas::kMostVesselsPerPass);
    const std::uint64_t holds = StudyHolds(shape, study.budget.vessels_per_pass);
    study.engine_left = {limits.memory.bytes > holds ? limits.memory.bytes - holds : 0,
                         limits.memory.limit};
  };
  budget();
  study.a = first.Values();
  study.b = second.Values();
  study.c = third.Values();
  study.seeds = Converted<std::uint32_t>(seeds.Values());
  if (picture) {
    // A value given twice along x or among the curves makes fewer points
    // of more runs each, whose dots and bands cost more: planned again
    // with them, still before the first row.
    std::vector<std::uint64_t> distinct;
    if (study.counts.size() > 1) distinct.push_back(Distinct(study.counts));
    for (const std::vector<double> *list : {&study.a, &study.b, &study.c}) {
      if (list->size() > 1) distinct.push_back(Distinct(*list));
    }
    distinct.resize(std::max<std::size_t>(distinct.size(), 2), 1);
    const PlotSize whole = PictureSize(shape);
    if (distinct[0] < whole.per_curve || distinct[1] < whole.curves) {
      shape.distinct_x = distinct[0];
      shape.distinct_curves = distinct[1];
      // The figures from before the values were read: StudyHolds counts them.
      budget();
    }
  }
  for (const ValueList *list : {&counts, &first, &second, &third}) {
    study.texts.push_back(list->FirstText());
    study.geometric.push_back(list->Geometric());
  }
  return study;
}

void RunStudy(const Study &study, const Controls &controls,
              const std::function<void(const Row &)> &row) {
  // The study's work, as its runs add it up: each count's in every vessel
  // for every seed.
  const std::uint64_t all = study.Runs();
  const std::uint64_t per_count = all / study.counts.size();
  std::uint64_t work = 0;
  for (const std::int32_t count : study.counts) work += fast::WorkOf(count, per_count);
  fast::Tally tally;
  // The runs' worth of the work done: all of them only once all is done.
  const auto runs_done = [&]() -> std::uint64_t {
    const std::uint64_t done = tally.Done();
    if (done >= work) return all;
    const auto share = static_cast<std::uint64_t>(
        static_cast<double>(all) * (static_cast<double>(done) / static_cast<double>(work)));
    return std::min(share, all - 1);
  };
  Watched(controls, tally, "Running", all, runs_done,
          [&] { EachRow(study, controls, row, tally); });
}

RowState RowStateOf(const RunState &state) {
  RowState row;
  row.t = state.t;
  row.dlr = state.dlr;
  row.ri = state.ri;
  row.v = state.v;
  row.P1 = state.P1;
  row.P2 = state.P2;
  row.P3 = state.P3;
  row.P = state.P;
  row.T = state.T;
  row.nn = state.nn;
  row.guard = state.guard;
  return row;
}
