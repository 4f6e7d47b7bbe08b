// perfektgas._perfektgas: the engine's runs, studies, summaries and
// pictures for Python, through the face every face of the program uses
// (study/face.h). Its values come in the command line's text form (the
// package's Python code writes numbers, sequences and arrays so) and are
// read and checked exactly as the command line reads them; its rows go out
// as numpy arrays, one per column, which the package makes a pandas
// DataFrame of.
//
// The GIL is released while the engine computes. While its work goes on
// on other threads, the engine calls back on the calling thread (at once,
// then every tenth of a second or so), which then takes the GIL for a
// moment to report progress and to let Python's signal handlers run: a
// Ctrl-C ends the call there as KeyboardInterrupt, and the engine is ready
// for the next call.
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/failure.h"
#include "engine/run.h"
#include "generator/generator.h"
#include "study/face.h"
#include "study/particles.h"
#include "study/statistics.h"
#include "study/study.h"
#include "study/study_picture.h"
#include "study/table.h"
#include "study/value_text.h"

// Python's headers after the engine's: they declare names at global scope
// (`digit`, say) that the engine's own would shadow.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

namespace py = pybind11;

namespace {

// The engine's progress for Python. Before: the GIL is released. A call
// takes the GIL, runs the pending signal handlers and then `progress`
// (when not None) with the work done and all of it; it returns false, the
// exception that a handler or `progress` raised left set, when either
// raised, so that the engine stops. The engine calls it at most every
// kReportEvery (engine/run.h), and its work never waits for it; where the
// work runs on the calling thread (the model's), this still does it all
// at most every kInterval, and always when all is done.
class Between {
 public:
  explicit Between(py::object progress) : progress_(std::move(progress)) {}

  bool operator()(std::uint64_t done, std::uint64_t all) {
    all_ = all;
    const auto now = std::chrono::steady_clock::now();
    if (done < all && now < next_) return true;
    next_ = now + kInterval;
    const py::gil_scoped_acquire gil;
    if (PyErr_CheckSignals() != 0) return false;
    return Report(done, all);
  }

  // After the call's work, with the GIL held: `progress` is told that all
  // is done, where the engine's last batch left it short of that (it
  // last told the work done before its end). Throws what `progress` raises.
  void Finish() {
    if (all_ && reported_ != all_) {
      if (!Report(*all_, *all_)) throw py::error_already_set();
    }
  }

 private:
  // Needs the GIL. Calls `progress`; false, its exception set, when it raised.
  bool Report(std::uint64_t done, std::uint64_t all) {
    if (progress_.is_none()) return true;
    try {
      progress_(done, all);
    } catch (py::error_already_set &error) {
      error.restore();
      return false;
    }
    reported_ = done == all ? std::optional<std::uint64_t>(all) : std::nullopt;
    return true;
  }

  // A twentieth of a second: a Ctrl-C is taken within about that (plus a
  // batch), and a progress bar moves smoothly.
  static constexpr std::chrono::milliseconds kInterval{50};
  py::object progress_;
  std::chrono::steady_clock::time_point next_{};
  std::optional<std::uint64_t> all_;       // of the engine's last call
  std::optional<std::uint64_t> reported_;  // all, when `progress` was told all is done
};

// The controls of a call: whose rand() (named as Python names it), the
// threads (None: every processor the process may use), and `between`, when
// given, told of the progress.
Controls ControlsOf(const std::string &generator, std::optional<unsigned> threads,
                    Between *between = nullptr) {
  Controls controls;
  if (generator == "linux") {
    controls.generator = Generator::kGlibc;
  } else if (generator == "windows") {
    controls.generator = Generator::kMsvcrt;
  } else {
    throw py::value_error(R"(the generator must be "linux" or "windows", got ")" + generator +
                          "\"");
  }
  controls.threads = threads.value_or(0);
  if (between != nullptr) {
    // A pointer, not a copy: copying `between` would copy a Python object
    // without the GIL.
    controls.progress = [between](std::uint64_t done, std::uint64_t all, const char *) {
      return (*between)(done, all);
    };
  }
  return controls;
}

// Runs `work` with the GIL released, and turns what it throws into the
// Python exception it stands for: a refusal into ValueError with the
// command line's message, a run that does not fit into MemoryError, a
// picture that cannot be made into OSError, a stop into the exception that
// stopped it. (std::bad_alloc becomes MemoryError by pybind11's own rule.)
template <class Work>
auto Released(Work work) {
  try {
    const py::gil_scoped_release released;
    return work();
  } catch (const Stopped &) {
    // Between left the reason set; a stop without one would be a fault here.
    if (PyErr_Occurred() == nullptr) PyErr_SetString(PyExc_RuntimeError, "stopped");
    throw py::error_already_set();
  } catch (const Failure &failure) {
    switch (failure.status()) {
      case kNoMemory:
        PyErr_SetString(PyExc_MemoryError, failure.what());
        throw py::error_already_set();
      case kNoOutput:
        PyErr_SetString(PyExc_OSError, failure.what());
        throw py::error_already_set();
      case kBadInput:
        break;
    }
    throw py::value_error(failure.what());
  }
}

// The seed's text for the engine, within Released: None (nullopt) is the
// unseeded gas, which the engine's empty text stands for; an empty text
// (seed="", seed=[]) is refused, as the command line refuses --seed "".
std::string SeedText(const std::optional<std::string> &seed) {
  if (seed && seed->empty()) SeedFrom(*seed);
  return seed.value_or("");
}

// What a Python user asks for a picture with, as the engine's messages
// name it.
const char *const kPictureAskedBy = "picture()";

// A new numpy array of `size` values.
template <class T>
py::array_t<T> Column(std::size_t size) {
  return py::array_t<T>(static_cast<py::ssize_t>(size));
}

// One numpy array per column of a study's rows, made with the GIL held.
struct Columns {
  explicit Columns(std::size_t rows)
      : seed(Column<std::uint32_t>(rows)),
        count(Column<std::int32_t>(rows)),
        a(Column<double>(rows)),
        b(Column<double>(rows)),
        c(Column<double>(rows)),
        pressure(Column<double>(rows)),
        temperature(Column<double>(rows)),
        strokes(Column<std::int32_t>(rows)) {}

  [[nodiscard]] py::dict Dict() const {
    py::dict columns;
    columns["seed"] = seed;
    columns["count"] = count;
    columns["a"] = a;
    columns["b"] = b;
    columns["c"] = c;
    columns["pressure"] = pressure;
    columns["temperature"] = temperature;
    columns["strokes"] = strokes;
    return columns;
  }

  py::array_t<std::uint32_t> seed;
  py::array_t<std::int32_t> count;
  py::array_t<double> a, b, c, pressure, temperature;
  py::array_t<std::int32_t> strokes;
};

// Where the rows go: the columns' memory, taken while the GIL is held;
// writing there needs it not.
class RowsOut {
 public:
  explicit RowsOut(Columns &columns)
      : seed_(columns.seed.mutable_data()),
        count_(columns.count.mutable_data()),
        a_(columns.a.mutable_data()),
        b_(columns.b.mutable_data()),
        c_(columns.c.mutable_data()),
        pressure_(columns.pressure.mutable_data()),
        temperature_(columns.temperature.mutable_data()),
        strokes_(columns.strokes.mutable_data()) {}

  // Needs fewer rows put so far than the columns hold.
  void Put(const Row &row) {
    seed_[next_] = row.seed;
    count_[next_] = row.count;
    a_[next_] = row.a;
    b_[next_] = row.b;
    c_[next_] = row.c;
    pressure_[next_] = row.pressure;
    temperature_[next_] = row.temperature;
    strokes_[next_] = row.strokes;
    ++next_;
  }

 private:
  std::uint32_t *seed_;
  std::int32_t *count_;
  double *a_, *b_, *c_, *pressure_, *temperature_;
  std::int32_t *strokes_;
  std::size_t next_ = 0;
};

// A study's rows as the columns of Columns::Dict, or of anything alike
// (the rows of a cluster's tasks put together), read with the GIL held:
// each column converted where it is not of the row's type already.
class RowsIn {
 public:
  explicit RowsIn(const py::dict &columns)
      : seed_(columns["seed"]),
        count_(columns["count"]),
        a_(columns["a"]),
        b_(columns["b"]),
        c_(columns["c"]),
        pressure_(columns["pressure"]),
        temperature_(columns["temperature"]),
        strokes_(columns["strokes"]) {
    const py::ssize_t rows = seed_.size();
    for (const py::ssize_t size : {count_.size(), a_.size(), b_.size(), c_.size(), pressure_.size(),
                                   temperature_.size(), strokes_.size()}) {
      if (size != rows) throw py::value_error("the columns of the rows differ in length");
    }
  }

  [[nodiscard]] std::size_t Size() const { return static_cast<std::size_t>(seed_.size()); }
  // Needs index below Size(); the GIL need not be held.
  [[nodiscard]] Row At(std::size_t index) const {
    return {seed_.data()[index],        count_.data()[index],  a_.data()[index],
            b_.data()[index],           c_.data()[index],      pressure_.data()[index],
            temperature_.data()[index], strokes_.data()[index]};
  }

 private:
  template <class T>
  using In = py::array_t<T, py::array::c_style | py::array::forcecast>;
  In<std::uint32_t> seed_;
  In<std::int32_t> count_;
  In<double> a_, b_, c_, pressure_, temperature_;
  In<std::int32_t> strokes_;
};

// The run state's columns of a study's rows (Study::state), beside
// Columns: t, dlr, ri, v, P1, P2, P3 as doubles and guard as bools, as
// the command line's --state writes them; P, T and nn are the row's
// pressure, temperature and strokes.
constexpr const char *kStateDoubles[] = {"t", "dlr", "ri", "v", "P1", "P2", "P3"};
constexpr std::size_t kStateDoubleCount = std::size(kStateDoubles);

// The run state's doubles of `state`, in kStateDoubles' order.
std::array<double, kStateDoubleCount> StateDoubles(const RunState &state) {
  return {state.t, state.dlr, state.ri, state.v, state.P1, state.P2, state.P3};
}

// The state's columns, made with the GIL held, and written into without
// it, a row at a time, as RowsOut writes the rest.
class StateOut {
 public:
  explicit StateOut(std::size_t rows) : guard_(Column<bool>(rows)) {
    for (py::array_t<double> &column : doubles_) column = Column<double>(rows);
    for (std::size_t k = 0; k < kStateDoubleCount; ++k) out_[k] = doubles_[k].mutable_data();
    guard_out_ = guard_.mutable_data();
  }

  void Put(const RunState &state) {
    const std::array<double, kStateDoubleCount> values = StateDoubles(state);
    for (std::size_t k = 0; k < kStateDoubleCount; ++k) out_[k][next_] = values[k];
    guard_out_[next_] = state.guard;
    ++next_;
  }

  // Adds the columns to `columns`, with the GIL held.
  void AddTo(py::dict &columns) const {
    for (std::size_t k = 0; k < kStateDoubleCount; ++k) columns[kStateDoubles[k]] = doubles_[k];
    columns["guard"] = guard_;
  }

 private:
  std::array<py::array_t<double>, kStateDoubleCount> doubles_;
  py::array_t<bool> guard_;
  std::array<double *, kStateDoubleCount> out_{};
  bool *guard_out_ = nullptr;
  std::size_t next_ = 0;
};

// The state's columns of rows as StateOut::AddTo left them, or of
// anything alike, read with the GIL held; needs as many rows as `size`.
class StateIn {
 public:
  StateIn(const py::dict &columns, std::size_t size) : guard_(columns["guard"]) {
    for (std::size_t k = 0; k < kStateDoubleCount; ++k) {
      doubles_[k] = In<double>(py::object(columns[kStateDoubles[k]]));
    }
    for (const auto &column : doubles_) Check(column.size(), size);
    Check(guard_.size(), size);
  }

  // Needs index below the size; the GIL need not be held.
  [[nodiscard]] RunState At(std::size_t index, const Row &row) const {
    RunState state;
    double *const fields[] = {&state.t,  &state.dlr, &state.ri, &state.v,
                              &state.P1, &state.P2,  &state.P3};
    for (std::size_t k = 0; k < kStateDoubleCount; ++k) *fields[k] = doubles_[k].data()[index];
    state.P = row.pressure;
    state.T = row.temperature;
    state.nn = row.strokes;
    state.guard = guard_.data()[index];
    return state;
  }

 private:
  static void Check(py::ssize_t got, std::size_t size) {
    if (static_cast<std::size_t>(got) != size) {
      throw py::value_error("the columns of the rows differ in length");
    }
  }
  template <class T>
  using In = py::array_t<T, py::array::c_style | py::array::forcecast>;
  std::array<In<double>, kStateDoubleCount> doubles_;
  In<bool> guard_;
};

// A run's state as Python's tuple of it: t, dlr, ri, v, P1, P2, P3, P, T,
// nn and guard.
py::tuple StateTuple(const RunState &state) {
  return py::make_tuple(state.t, state.dlr, state.ri, state.v, state.P1, state.P2, state.P3,
                        state.P, state.T, state.nn, state.guard);
}

py::tuple RunOne(const std::string &count, const std::string &a, const std::string &b,
                 const std::string &c, const std::optional<std::string> &seed,
                 const std::string &generator, std::optional<unsigned> threads,
                 py::object progress) {
  Between between(std::move(progress));
  const Controls controls = ControlsOf(generator, threads, &between);
  const Row row = Released([&] { return RunSingle({count, a, b, c, SeedText(seed)}, controls); });
  between.Finish();
  return py::make_tuple(row.pressure, row.temperature, row.strokes, StateTuple(row.state));
}

// The study's rows; with `picture`, planned for a picture of them too;
// with `state`, the run state's columns too (StateOut).
py::dict StudyOf(const std::string &count, const std::string &a, const std::string &b,
                 const std::string &c, const std::optional<std::string> &seed,
                 const std::string &generator, std::optional<unsigned> threads, py::object progress,
                 bool picture, bool state) {
  Between between(std::move(progress));
  const Controls controls = ControlsOf(generator, threads, &between);
  const Study study = Released([&] {
    return PlanStudy({count, a, b, c, SeedText(seed)}, controls, picture, 0, state);
  });
  Columns columns(study.Runs());
  RowsOut rows(columns);
  std::optional<StateOut> states;
  if (state) states.emplace(study.Runs());
  Released([&] {
    RunStudy(study, controls, [&rows, &states](const Row &row) {
      rows.Put(row);
      if (states) states->Put(row.state);
    });
    return 0;
  });
  between.Finish();
  py::dict dict = columns.Dict();
  if (states) states->AddTo(dict);
  return dict;
}

// What a study's values are, for a face that splits it: the counts, the
// extents and the seeds as numbers, the number of vessels and of runs.
py::dict PlanOf(const std::string &count, const std::string &a, const std::string &b,
                const std::string &c, const std::optional<std::string> &seed,
                const std::string &generator, std::optional<unsigned> threads) {
  const Controls controls = ControlsOf(generator, threads);
  const Study study = Released([&] {
    return PlanStudy({count, a, b, c, SeedText(seed)}, controls);
  });
  py::dict plan;
  plan["counts"] = study.counts;
  plan["a"] = study.a;
  plan["b"] = study.b;
  plan["c"] = study.c;
  plan["seeds"] = study.seeds;
  plan["vessels"] = study.a.size() * study.b.size() * study.c.size();
  plan["runs"] = study.Runs();
  return plan;
}

// The summary of a study's rows, in the study's order: its groups as
// --summary gathers them, one numpy array per column of --summary's CSV;
// with `state`, of --summary --state's, from the rows' state columns too.
py::dict SummaryOf(const std::string &count, const std::string &a, const std::string &b,
                   const std::string &c, const std::optional<std::string> &seed,
                   const std::string &generator, std::optional<unsigned> threads,
                   const py::dict &columns, bool state) {
  const Controls controls = ControlsOf(generator, threads);
  const Study study = Released([&] {
    return PlanStudy({count, a, b, c, SeedText(seed)}, controls);
  });
  const RowsIn rows(columns);
  if (rows.Size() != study.Runs()) throw py::value_error("the rows are not the study's");
  std::optional<StateIn> states;
  if (state) states.emplace(columns, rows.Size());
  const std::size_t groups = rows.Size() / study.seeds.size();
  py::array_t<std::int32_t> counts = Column<std::int32_t>(groups);
  py::array_t<double> first = Column<double>(groups);
  py::array_t<double> second = Column<double>(groups);
  py::array_t<double> third = Column<double>(groups);
  py::array_t<std::int64_t> runs = Column<std::int64_t>(groups);
  py::array_t<std::int64_t> guard_held = Column<std::int64_t>(state ? groups : 0);
  std::vector<const char *> quantities = {"pressure", "temperature", "strokes"};
  if (state) {
    quantities.insert(quantities.end(), std::begin(kStateDoubles), std::end(kStateDoubles));
  }
  const char *const figures[] = {"mean", "sd", "se", "min", "max"};
  constexpr std::size_t kFigures = std::size(figures);
  std::vector<py::array_t<double>> values;  // quantity q's figure f at kFigures q + f
  values.reserve(quantities.size() * kFigures);
  for (std::size_t k = 0; k < quantities.size() * kFigures; ++k) {
    values.push_back(Column<double>(groups));
  }
  std::vector<double *> out;
  out.reserve(values.size());
  for (py::array_t<double> &column : values) out.push_back(column.mutable_data());
  std::int32_t *const count_out = counts.mutable_data();
  double *const extents_out[] = {first.mutable_data(), second.mutable_data(), third.mutable_data()};
  std::int64_t *const runs_out = runs.mutable_data();
  std::int64_t *const guard_out = guard_held.mutable_data();
  Released([&] {
    Summary summary(study);
    std::size_t group = 0;
    for (std::size_t i = 0; i < rows.Size(); ++i) {
      Row row = rows.At(i);
      if (states) row.state = states->At(i, row);
      const GroupRow *done = summary.Add(row);
      if (done == nullptr) continue;
      count_out[group] = done->count;
      extents_out[0][group] = done->a;
      extents_out[1][group] = done->b;
      extents_out[2][group] = done->c;
      runs_out[group] = static_cast<std::int64_t>(done->pressure.Count());
      const Statistics *const statistics[] = {
          &done->pressure, &done->temperature, &done->strokes, &done->t,  &done->dlr,
          &done->ri,       &done->v,           &done->P1,      &done->P2, &done->P3};
      for (std::size_t q = 0; q < quantities.size(); ++q) {
        const double figure[] = {statistics[q]->Mean(), statistics[q]->Deviation(),
                                 statistics[q]->Error(), statistics[q]->Least(),
                                 statistics[q]->Greatest()};
        for (std::size_t f = 0; f < kFigures; ++f) out[q * kFigures + f][group] = figure[f];
      }
      if (states) guard_out[group] = static_cast<std::int64_t>(done->guard_held);
      ++group;
    }
    return 0;
  });
  py::dict summary;
  summary["count"] = counts;
  summary["a"] = first;
  summary["b"] = second;
  summary["c"] = third;
  summary["runs"] = runs;
  for (std::size_t q = 0; q < quantities.size(); ++q) {
    for (std::size_t f = 0; f < kFigures; ++f) {
      summary[py::str(std::string(quantities[q]) + "_" + figures[f])] = values[q * kFigures + f];
    }
  }
  if (state) summary["guard_held"] = guard_held;
  return summary;
}

// Throws what the command line throws for a picture of the study before
// any run: a study refused, or none or more than two values that vary.
void CheckPicture(const std::string &count, const std::string &a, const std::string &b,
                  const std::string &c, const std::optional<std::string> &seed,
                  const std::string &generator, std::optional<unsigned> threads) {
  const Controls controls = ControlsOf(generator, threads);
  Released([&] {
    const StudyPicture picture(PlanStudy({count, a, b, c, SeedText(seed)}, controls, true), "",
                               kPictureAskedBy);
    return 0;
  });
}

// The SVG document of the study's picture with its rows, titled `title`.
std::string PictureOf(const std::string &count, const std::string &a, const std::string &b,
                      const std::string &c, const std::optional<std::string> &seed,
                      const std::string &generator, std::optional<unsigned> threads,
                      const py::dict &columns, const std::string &title) {
  const Controls controls = ControlsOf(generator, threads);
  const RowsIn rows(columns);
  return Released([&] {
    StudyPicture picture(PlanStudy({count, a, b, c, SeedText(seed)}, controls, true, title.size()),
                         title, kPictureAskedBy);
    for (std::size_t i = 0; i < rows.Size(); ++i) picture.Add(rows.At(i));
    return picture.Svg();
  });
}

// What a Python user asks for particles with, as the engine's messages
// name it.
const char *const kParticlesAskedBy = "particles()";

// The particles of the gas of `count` and `seed` at the indices, given as
// the command line's text (`text`) or, without one, as numbers
// (`numbers`): a dict of numpy arrays, "index" and each component of r1,
// v1, v2 and r2 (r1_x, r1_y, r1_z, v1_x, ...), in the order of the
// indices.
py::dict ParticlesAt(
    const std::string &count, const std::optional<std::string> &seed,
    const std::optional<std::string> &text,
    const std::optional<py::array_t<std::int64_t, py::array::c_style | py::array::forcecast>>
        &numbers,
    const std::string &generator) {
  const Controls controls = ControlsOf(generator, 1);
  const std::int64_t *const at = numbers ? numbers->data() : nullptr;
  const std::size_t size = numbers ? static_cast<std::size_t>(numbers->size()) : 0;
  const ParticlesAsked asked = Released([&] {
    return text ? ParticlesOf({count, *text, SeedText(seed)}, kParticlesAskedBy)
                : ParticlesOf(count, SeedText(seed), at, size, kParticlesAskedBy);
  });
  const std::size_t rows = asked.indices.size();
  py::array_t<std::int64_t> index = Column<std::int64_t>(rows);
  const char *const vectors[] = {"r1", "v1", "v2", "r2"};
  const char *const axes[] = {"x", "y", "z"};
  std::vector<py::array_t<double>> components;  // vector u's axis k at 3 u + k
  components.reserve(12);
  for (std::size_t k = 0; k < 12; ++k) components.push_back(Column<double>(rows));
  std::int64_t *const index_out = index.mutable_data();
  std::array<double *, 12> out{};
  for (std::size_t k = 0; k < 12; ++k) out[k] = components[k].mutable_data();
  Released([&] {
    EachParticleAt(asked, controls, [&](std::size_t row, const fast::Particle &particle) {
      index_out[row] = static_cast<std::int64_t>(asked.indices[row]);
      const Vektor *const of[] = {&particle.r1, &particle.v1, &particle.v2, &particle.r2};
      for (std::size_t u = 0; u < 4; ++u) {
        out[3 * u][row] = of[u]->x;
        out[3 * u + 1][row] = of[u]->y;
        out[3 * u + 2][row] = of[u]->z;
      }
    });
    return 0;
  });
  py::dict columns;
  columns["index"] = index;
  for (std::size_t u = 0; u < 4; ++u) {
    for (std::size_t k = 0; k < 3; ++k) {
      columns[py::str(std::string(vectors[u]) + "_" + axes[k])] = components[3 * u + k];
    }
  }
  return columns;
}

// The count of particles, checked after the seed as ParticlesAt checks
// them: for a face that makes indices of it (a slice of the gas).
std::int32_t ParticleCount(const std::string &count, const std::optional<std::string> &seed) {
  return Released(
      [&] { return ParticlesOf(count, SeedText(seed), nullptr, 0, kParticlesAskedBy).count; });
}

}  // namespace

PYBIND11_MODULE(_perfektgas, module) {
  module.doc() =
      "The engine of perfektgas, its values as the command line's texts; "
      "use the package perfektgas.";
  // The Python this is built for, which the package names where another
  // one imports it without what it needs, and the program's version,
  // which a cluster's workers must have too.
  module.attr("BUILT_FOR") =
      py::make_tuple(PERFEKTGAS_PYTHON_EXECUTABLE_TEXT, PERFEKTGAS_PYTHON_VERSION_TEXT);
  module.attr("VERSION") = PERFEKTGAS_VERSION_TEXT;
  module.attr("MOST_THREADS") = kMostThreads;
  module.def("run", &RunOne, "A single run: (pressure, temperature, strokes, its run state).",
             py::arg("count"), py::arg("a"), py::arg("b"), py::arg("c"), py::arg("seed"),
             py::arg("generator"), py::arg("threads"), py::arg("progress"));
  module.def("study", &StudyOf, "A study's rows: a dict of numpy arrays, one per column.",
             py::arg("count"), py::arg("a"), py::arg("b"), py::arg("c"), py::arg("seed"),
             py::arg("generator"), py::arg("threads"), py::arg("progress"),
             py::arg("picture") = false, py::arg("state") = false);
  module.def("plan", &PlanOf, "A study's counts, seeds, vessels and runs.", py::arg("count"),
             py::arg("a"), py::arg("b"), py::arg("c"), py::arg("seed"), py::arg("generator"),
             py::arg("threads"));
  module.def("summarise", &SummaryOf, "A study's summary from its rows.", py::arg("count"),
             py::arg("a"), py::arg("b"), py::arg("c"), py::arg("seed"), py::arg("generator"),
             py::arg("threads"), py::arg("columns"), py::arg("state") = false);
  module.def("check_picture", &CheckPicture, "Refuses a picture the command line refuses.",
             py::arg("count"), py::arg("a"), py::arg("b"), py::arg("c"), py::arg("seed"),
             py::arg("generator"), py::arg("threads"));
  module.def("picture", &PictureOf, "A study's picture from its rows, as SVG.", py::arg("count"),
             py::arg("a"), py::arg("b"), py::arg("c"), py::arg("seed"), py::arg("generator"),
             py::arg("threads"), py::arg("columns"), py::arg("title"));
  module.def("particles", &ParticlesAt, "A gas's particles at indices: a dict of numpy arrays.",
             py::arg("count"), py::arg("seed"), py::arg("text"), py::arg("numbers"),
             py::arg("generator"));
  module.def("particle_count", &ParticleCount, "The count of a gas's particles, checked.",
             py::arg("count"), py::arg("seed"));
}
