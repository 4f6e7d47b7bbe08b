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

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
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
// picture titled `title` when asked.
FaceStudy Planned(const std::string &count, const std::string &a, const std::string &b,
                  const std::string &c, const std::optional<std::string> &seed,
                  const FaceControls &controls, bool picture = false,
                  const std::string &title = "") {
  FaceRequest request;
  request.values = {count, a, b, c, SeedText(seed)};
  request.controls = controls;
  request.picture = picture;
  request.title = title;
  request.asked_by = kPictureAskedBy;
  return FaceStudy(request);
}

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

py::tuple RunOne(const std::string &count, const std::string &a, const std::string &b,
                 const std::string &c, const std::optional<std::string> &seed,
                 const std::string &generator, std::optional<unsigned> threads,
                 py::object progress) {
  Between between(std::move(progress));
  const FaceControls controls = ControlsOf(generator, threads, &between);
  const Row row = Released([&] { return RunSingle({count, a, b, c, SeedText(seed)}, controls); });
  between.Finish();
  return py::make_tuple(row.pressure, row.temperature, row.strokes);
}

// The study's rows; with `picture`, planned for a picture of them too.
py::dict StudyOf(const std::string &count, const std::string &a, const std::string &b,
                 const std::string &c, const std::optional<std::string> &seed,
                 const std::string &generator, std::optional<unsigned> threads, py::object progress,
                 bool picture) {
  Between between(std::move(progress));
  const FaceControls controls = ControlsOf(generator, threads, &between);
  FaceStudy study = Released([&] { return Planned(count, a, b, c, seed, controls, picture); });
  Columns columns(study.Runs());
  RowsOut rows(columns);
  Released([&] {
    study.Run([&rows](const Row &row, const GroupRow * /*group*/) { rows.Put(row); });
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
// --summary gathers them, one numpy array per column of --summary's CSV.
py::dict SummaryOf(const std::string &count, const std::string &a, const std::string &b,
                   const std::string &c, const std::optional<std::string> &seed,
                   const std::string &generator, std::optional<unsigned> threads,
                   const py::dict &columns) {
  const FaceControls controls = ControlsOf(generator, threads);
  const FaceStudy study = Released([&] { return Planned(count, a, b, c, seed, controls); });
  const RowsIn rows(columns);
  if (rows.Size() != study.Runs()) throw py::value_error("the rows are not the study's");
  const std::size_t groups = rows.Size() / study.Seeds().size();
  py::array_t<std::int32_t> counts = Column<std::int32_t>(groups);
  py::array_t<double> first = Column<double>(groups);
  py::array_t<double> second = Column<double>(groups);
  py::array_t<double> third = Column<double>(groups);
  py::array_t<std::int64_t> runs = Column<std::int64_t>(groups);
  const char *const quantities[] = {"pressure", "temperature", "strokes"};
  const char *const figures[] = {"mean", "sd", "se", "min", "max"};
  std::vector<py::array_t<double>> values;  // quantity q's figure f at 5 q + f
  values.reserve(15);
  for (std::size_t k = 0; k < 15; ++k) values.push_back(Column<double>(groups));
  std::vector<double *> out;
  out.reserve(values.size());
  for (py::array_t<double> &column : values) out.push_back(column.mutable_data());
  std::int32_t *const count_out = counts.mutable_data();
  double *const extents_out[] = {first.mutable_data(), second.mutable_data(), third.mutable_data()};
  std::int64_t *const runs_out = runs.mutable_data();
  Released([&] {
    FaceGroups summary(study);
    std::size_t group = 0;
    for (std::size_t i = 0; i < rows.Size(); ++i) {
      const GroupRow *done = summary.Add(rows.At(i));
      if (done == nullptr) continue;
      count_out[group] = done->count;
      extents_out[0][group] = done->a;
      extents_out[1][group] = done->b;
      extents_out[2][group] = done->c;
      runs_out[group] = static_cast<std::int64_t>(done->pressure.Count());
      const Statistics *const statistics[] = {&done->pressure, &done->temperature, &done->strokes};
      for (std::size_t q = 0; q < 3; ++q) {
        const double figure[] = {statistics[q]->Mean(), statistics[q]->Deviation(),
                                 statistics[q]->Error(), statistics[q]->Least(),
                                 statistics[q]->Greatest()};
        for (std::size_t f = 0; f < 5; ++f) out[q * 5 + f][group] = figure[f];
      }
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
  for (std::size_t q = 0; q < 3; ++q) {
    for (std::size_t f = 0; f < 5; ++f) {
      summary[py::str(std::string(quantities[q]) + "_" + figures[f])] = values[q * 5 + f];
    }
  }
  return summary;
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
  const RowsIn rows(columns);
  return Released([&] {
    FaceStudy picture = Planned(count, a, b, c, seed, controls, true, title);
    for (std::size_t i = 0; i < rows.Size(); ++i) picture.Draw(rows.At(i));
    return picture.Svg();
  });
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
  module.def("generator", &Generator, "The generator named, or ValueError.", py::arg("name"));
  module.def(
      "title", [](const std::vector<std::string> &words) { return PictureTitle(words); },
      "A picture's title: the command line of these words.", py::arg("words"));
  module.def("run", &RunOne, "A single run: (pressure, temperature, strokes).", py::arg("count"),
             py::arg("a"), py::arg("b"), py::arg("c"), py::arg("seed"), py::arg("generator"),
             py::arg("threads"), py::arg("progress"));
  module.def("study", &StudyOf, "A study's rows: a dict of numpy arrays, one per column.",
             py::arg("count"), py::arg("a"), py::arg("b"), py::arg("c"), py::arg("seed"),
             py::arg("generator"), py::arg("threads"), py::arg("progress"),
             py::arg("picture") = false);
  module.def("plan", &PlanOf, "A study's counts, seeds, vessels and runs.", py::arg("count"),
             py::arg("a"), py::arg("b"), py::arg("c"), py::arg("seed"), py::arg("generator"),
             py::arg("threads"));
  module.def("summarise", &SummaryOf, "A study's summary from its rows.", py::arg("count"),
             py::arg("a"), py::arg("b"), py::arg("c"), py::arg("seed"), py::arg("generator"),
             py::arg("threads"), py::arg("columns"));
  module.def("check_picture", &CheckPicture, "Refuses a picture the command line refuses.",
             py::arg("count"), py::arg("a"), py::arg("b"), py::arg("c"), py::arg("seed"),
             py::arg("generator"), py::arg("threads"));
  module.def("picture", &PictureOf, "A study's picture from its rows, as SVG.", py::arg("count"),
             py::arg("a"), py::arg("b"), py::arg("c"), py::arg("seed"), py::arg("generator"),
             py::arg("threads"), py::arg("columns"), py::arg("title"));
}
