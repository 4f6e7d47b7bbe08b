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
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "study/face.h"

namespace py = pybind11;

namespace {

// The engine's progress for Python. Before: the GIL is released. A call
// takes the GIL, runs the pending signal handlers and then `progress`
// (when not None) with the work done and all of it; it returns false, the
// exception that a handler or `progress` raised left set, when either
// raised, so that the engine stops. The engine calls it at most every
// tenth of a second, and its work never waits for it; where the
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
FaceControls ControlsOf(const std::string &generator, std::optional<unsigned> threads,
                        Between *between = nullptr) {
  FaceControls controls;
  try {
    controls.generator = GeneratorNamed(generator);
  } catch (const FaceError &failure) {
    throw py::value_error(failure.what());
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
  } catch (const FaceStopped &) {
    // Between left the reason set; a stop without one would be a fault here.
    if (PyErr_Occurred() == nullptr) PyErr_SetString(PyExc_RuntimeError, "stopped");
    throw py::error_already_set();
  } catch (const FaceError &failure) {
    switch (failure.status()) {
      case FaceStatus::kNoMemory:
        PyErr_SetString(PyExc_MemoryError, failure.what());
        throw py::error_already_set();
      case FaceStatus::kNoOutput:
        PyErr_SetString(PyExc_OSError, failure.what());
        throw py::error_already_set();
      case FaceStatus::kBadInput:
        break;
    }
    throw py::value_error(failure.what());
  }
}

// The seed's text for the engine, within Released: None (nullopt) is the
// unseeded gas, which the engine's empty text stands for; an empty text
// (seed="", seed=[]) is refused, as the command line refuses --seed "".
std::string SeedText(const std::optional<std::string> &seed) {
  if (seed && seed->empty()) FaceSeed(*seed);
  return seed.value_or("");
}

// What a Python user asks for a picture with, as the engine's messages
// name it.
const char *const kPictureAskedBy = "picture()";

// The study of the values, within Released: every binding's plan, with a
// picture titled `title` when asked, with the run state's columns where
// `state`.
FaceStudy Planned(const std::string &count, const std::string &a, const std::string &b,
                  const std::string &c, const std::optional<std::string> &seed,
                  const FaceControls &controls, bool picture = false, const std::string &title = "",
                  bool state = false) {
  FaceRequest request;
  request.state = state;
  request.values = {count, a, b, c, SeedText(seed)};
  request.controls = controls;
  request.picture = picture;
  request.title = title;
  request.asked_by = kPictureAskedBy;
  return FaceStudy(request);
}

// A type, as a value: what WithTypeOf hands on.
template <class T>
struct Type {
  using type = T;
};

// use(Type<T>{}) for the C++ type T of a column's kind: the one place that
// ties the kinds to the types of their values in numpy's arrays.
template <class Use>
decltype(auto) WithTypeOf(ColumnKind kind, Use use) {
  switch (kind) {
    case ColumnKind::kUint32:
      return use(Type<std::uint32_t>{});
    case ColumnKind::kInt32:
      return use(Type<std::int32_t>{});
    case ColumnKind::kInt64:
      return use(Type<std::int64_t>{});
    case ColumnKind::kReal:
      return use(Type<double>{});
    case ColumnKind::kFlag:
      break;
  }
  return use(Type<bool>{});
}

// The name of the numpy dtype of a column's kind: written out, not asked
// of numpy, since the module is made before numpy is known to be there
// (the package says so itself where it is not).
const char *DtypeOf(ColumnKind kind) {
  switch (kind) {
    case ColumnKind::kUint32:
      return "uint32";
    case ColumnKind::kInt32:
      return "int32";
    case ColumnKind::kInt64:
      return "int64";
    case ColumnKind::kReal:
      return "float64";
    case ColumnKind::kFlag:
      break;
  }
  return "bool";
}

// The schema of a row's or a group's columns (study/columns.h) as Python
// takes it: (name, dtype, whether of the run state) of each, in order.
template <class Column>
py::tuple SchemaOf(const std::vector<Column> &columns) {
  py::tuple schema(columns.size());
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const Column &column = columns[i];
    schema[i] = py::make_tuple(column.name, DtypeOf(column.kind), column.state);
  }
  return schema;
}

// A column's values in memory of its kind's type, at `data`.
template <class T>
void Put(void *data, std::size_t index, ColumnValue value) {
  if constexpr (std::is_same_v<T, double>) {
    static_cast<T *>(data)[index] = value.real;
  } else {
    static_cast<T *>(data)[index] = static_cast<T>(value.whole);
  }
}
template <class T>
ColumnValue Get(const void *data, std::size_t index) {
  const T x = static_cast<const T *>(data)[index];
  if constexpr (std::is_same_v<T, double>) {
    return {0, x};
  } else {
    return {static_cast<std::int64_t>(x), 0};
  }
}
void PutValue(ColumnKind kind, void *data, std::size_t index, ColumnValue value) {
  WithTypeOf(kind, [&](auto type) { Put<typename decltype(type)::type>(data, index, value); });
}
ColumnValue GetValue(ColumnKind kind, const void *data, std::size_t index) {
  return WithTypeOf(kind,
                    [&](auto type) { return Get<typename decltype(type)::type>(data, index); });
}

// One numpy array per column of `shown` (a study's rows or its summary's
// groups), of the column's kind, made with the GIL held; its memory,
// taken then, is written row by row without it.
template <class Column>
class Columns {
 public:
  Columns(std::vector<const Column *> shown, std::size_t rows) : shown_(std::move(shown)) {
    for (const Column *column : shown_) {
      arrays_.emplace_back(py::dtype(DtypeOf(column->kind)), static_cast<py::ssize_t>(rows));
      data_.push_back(arrays_.back().mutable_data());
    }
  }

  // Needs fewer records put so far than the columns hold.
  template <class Record>
  void Put(const Record &record) {
    for (std::size_t i = 0; i < shown_.size(); ++i) {
      PutValue(shown_[i]->kind, data_[i], next_, shown_[i]->read(record));
    }
    ++next_;
  }

  // Needs the GIL. The columns by name, in the schema's order.
  [[nodiscard]] py::dict Dict() const {
    py::dict columns;
    for (std::size_t i = 0; i < shown_.size(); ++i) columns[py::str(shown_[i]->name)] = arrays_[i];
    return columns;
  }

 private:
  std::vector<const Column *> shown_;
  std::vector<py::array> arrays_;
  std::vector<void *> data_;
  std::size_t next_ = 0;
};

// A study's rows as the columns of a study's Dict, or of anything alike
// (the rows of a cluster's tasks put together), read with the GIL held:
// each column of the study's rows converted where it is not of its kind's
// type already, and the columns that are not the study's left alone.
class RowsIn {
 public:
  RowsIn(const py::dict &columns, bool state) : shown_(RowColumnsShown(state)) {
    for (const RowColumn *column : shown_) {
      arrays_.push_back(In(column->kind, columns[column->name]));
      if (arrays_.back().size() != arrays_.front().size()) {
        throw py::value_error("the columns of the rows differ in length");
      }
      data_.push_back(arrays_.back().data());
    }
  }

  [[nodiscard]] std::size_t Size() const { return static_cast<std::size_t>(arrays_[0].size()); }
  // Needs index below Size(); the GIL need not be held. Of the columns
  // not shown, the start values.
  [[nodiscard]] Row At(std::size_t index) const {
    Row row;
    for (std::size_t i = 0; i < shown_.size(); ++i) {
      shown_[i]->write(row, GetValue(shown_[i]->kind, data_[i], index));
    }
    return row;
  }

 private:
  template <class T>
  static py::array Of(const py::object &values) {
    return py::array_t<T, py::array::c_style | py::array::forcecast>(values);
  }
  static py::array In(ColumnKind kind, const py::object &values) {
    return WithTypeOf(kind, [&](auto type) { return Of<typename decltype(type)::type>(values); });
  }

  std::vector<const RowColumn *> shown_;
  std::vector<py::array> arrays_;
  std::vector<const void *> data_;
};

// A run's state as Python's tuple of it: t, dlr, ri, v, P1, P2, P3, P, T,
// nn and guard.
py::tuple StateTuple(const RowState &state) {
  return py::make_tuple(state.t, state.dlr, state.ri, state.v, state.P1, state.P2, state.P3,
                        state.P, state.T, state.nn, state.guard);
}

py::tuple RunOne(const std::string &count, const std::string &a, const std::string &b,
                 const std::string &c, const std::optional<std::string> &seed,
                 const std::string &generator, std::optional<unsigned> threads,
                 py::object progress) {
  Between between(std::move(progress));
  const FaceControls controls = ControlsOf(generator, threads, &between);
  const Row row = Released([&] { return RunSingle({count, a, b, c, SeedText(seed)}, controls); });
  between.Finish();
  return py::make_tuple(row.pressure, row.temperature, row.strokes, StateTuple(row.state));
}

// The study's rows; with `picture`, planned for a picture of them too;
// with `state`, the run state's columns too.
py::dict StudyOf(const std::string &count, const std::string &a, const std::string &b,
                 const std::string &c, const std::optional<std::string> &seed,
                 const std::string &generator, std::optional<unsigned> threads, py::object progress,
                 bool picture, bool state) {
  Between between(std::move(progress));
  const FaceControls controls = ControlsOf(generator, threads, &between);
  FaceStudy study =
      Released([&] { return Planned(count, a, b, c, seed, controls, picture, "", state); });
  Columns<RowColumn> columns(RowColumnsShown(state), study.Runs());
  Released([&] {
    study.Run([&columns](const Row &row, const GroupRow * /*group*/) { columns.Put(row); });
    return 0;
  });
  between.Finish();
  return columns.Dict();
}

// What a study's values are, for a face that splits it: the counts, the
// extents and the seeds as numbers, the number of vessels and of runs.
py::dict PlanOf(const std::string &count, const std::string &a, const std::string &b,
                const std::string &c, const std::optional<std::string> &seed,
                const std::string &generator, std::optional<unsigned> threads) {
  const FaceControls controls = ControlsOf(generator, threads);
  const FaceStudy study = Released([&] { return Planned(count, a, b, c, seed, controls); });
  py::dict plan;
  plan["counts"] = study.Counts();
  plan["a"] = study.A();
  plan["b"] = study.B();
  plan["c"] = study.C();
  plan["seeds"] = study.Seeds();
  plan["vessels"] = study.A().size() * study.B().size() * study.C().size();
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
  const FaceControls controls = ControlsOf(generator, threads);
  const FaceStudy study =
      Released([&] { return Planned(count, a, b, c, seed, controls, false, "", state); });
  const RowsIn rows(columns, state);
  if (rows.Size() != study.Runs()) throw py::value_error("the rows are not the study's");
  Columns<GroupColumn> groups(GroupColumnsShown(state), rows.Size() / study.Seeds().size());
  Released([&] {
    FaceGroups summary(study);
    for (std::size_t i = 0; i < rows.Size(); ++i) {
      if (const GroupRow *group = summary.Add(rows.At(i))) groups.Put(*group);
    }
    return 0;
  });
  return groups.Dict();
}

// Throws what the command line throws for a picture of the study before
// any run: a study refused, or none or more than two values that vary.
void CheckPicture(const std::string &count, const std::string &a, const std::string &b,
                  const std::string &c, const std::optional<std::string> &seed,
                  const std::string &generator, std::optional<unsigned> threads) {
  const FaceControls controls = ControlsOf(generator, threads);
  Released([&] {
    (void)Planned(count, a, b, c, seed, controls, true);
    return 0;
  });
}

// The SVG document of the study's picture with its rows, titled `title`.
std::string PictureOf(const std::string &count, const std::string &a, const std::string &b,
                      const std::string &c, const std::optional<std::string> &seed,
                      const std::string &generator, std::optional<unsigned> threads,
                      const py::dict &columns, const std::string &title) {
  const FaceControls controls = ControlsOf(generator, threads);
  // The picture's rows: those of the report.
  const RowsIn rows(columns, false);
  return Released([&] {
    FaceStudy picture = Planned(count, a, b, c, seed, controls, true, title);
    for (std::size_t i = 0; i < rows.Size(); ++i) picture.Draw(rows.At(i));
    return picture.Svg();
  });
}

// A new numpy array of `size` values.
template <class T>
py::array_t<T> Column(std::size_t size) {
  return py::array_t<T>(static_cast<py::ssize_t>(size));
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
  const FaceControls controls = ControlsOf(generator, 1);
  const std::int64_t *const at = numbers ? numbers->data() : nullptr;
  const std::size_t size = numbers ? static_cast<std::size_t>(numbers->size()) : 0;
  const ParticlesAsked asked = Released([&] {
    return text ? AskParticles(count, *text, SeedText(seed), kParticlesAskedBy)
                : AskParticles(count, SeedText(seed), at, size, kParticlesAskedBy);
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
    EachParticleAt(asked, controls, [&](std::size_t row, const FaceParticle &particle) {
      index_out[row] = static_cast<std::int64_t>(asked.indices[row]);
      const FacePoint *const of[] = {&particle.r1, &particle.v1, &particle.v2, &particle.r2};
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

// `name` when it names a generator; else the engine's ValueError, in which
// a lone surrogate stays one (its bytes pass through as they are).
py::str Generator(const py::str &name) {
  const std::string bytes = py::bytes(name.attr("encode")("utf-8", "surrogatepass"));
  try {
    (void)GeneratorNamed(bytes);
  } catch (const FaceError &failure) {
    const py::object message = py::bytes(failure.what()).attr("decode")("utf-8", "surrogatepass");
    PyErr_SetObject(PyExc_ValueError, message.ptr());
    throw py::error_already_set();
  }
  return name;
}

// The count of particles, checked after the seed as ParticlesAt checks
// them: for a face that makes indices of it (a slice of the gas).
std::int32_t ParticleCount(const std::string &count, const std::optional<std::string> &seed) {
  return Released(
      [&] { return AskParticles(count, SeedText(seed), nullptr, 0, kParticlesAskedBy).count; });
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
  module.attr("MOST_THREADS") = kFaceMostThreads;
  module.attr("MOST_PARTICLES") = kFaceMostParticles;
  module.def("generator", &Generator, "The generator named, or ValueError.", py::arg("name"));
  module.def(
      "title",
      [](const std::string &count, const std::string &a, const std::string &b, const std::string &c,
         const std::optional<std::string> &seed) {
        return PictureTitle(ValueTexts{count, a, b, c, seed.value_or("")});
      },
      "A picture's title: the command line whose --plot draws it, as every face titles it.",
      py::arg("count"), py::arg("a"), py::arg("b"), py::arg("c"), py::arg("seed"));
  // The columns of a study's rows and of its summary.
  module.attr("ROW_COLUMNS") = SchemaOf(RowColumns());
  module.attr("SUMMARY_COLUMNS") = SchemaOf(GroupColumns());
  module.def("run", &RunOne, "A single run: (pressure, temperature, strokes, the run state).",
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
