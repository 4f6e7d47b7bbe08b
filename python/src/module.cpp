// perfektgas._perfektgas: the engine's runs, studies, summaries and
// pictures for Python. Its values come in the command line's text form
// (the package's Python code writes numbers, sequences and arrays so) and
// are read and checked exactly as the command line reads them; its rows go
// out as numpy arrays, one per column, which the package makes a pandas
// DataFrame of.
//
// The GIL is released while the engine computes. Between its batches the
// engine comes back to the calling thread, which takes the GIL for a
// moment to report progress and to let Python's signal handlers run: a
// Ctrl-C ends the call there as KeyboardInterrupt, with everything usable.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "console/input.h"
#include "engine/failure.h"
#include "engine/run.h"
#include "fast/fast.h"
#include "fast/jobs.h"
#include "generator/generator.h"
#include "model/perfektgas.h"
#include "program/options.h"
#include "program/study.h"
#include "program/study_picture.h"
#include "study/statistics.h"
#include "study/table.h"

// Python's headers after the engine's: they declare names at global scope
// (`digit`, say) that the engine's own would shadow.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

namespace py = pybind11;

namespace {

// Thrown on the engine's side when Python said stop: a signal handler or
// the progress callback raised. The Python exception waits, set, for the
// GIL to be taken back.
struct Stopped {};

// Reports progress to Python between the engine's batches. Before: the
// GIL is released. Each Between() takes it, runs the pending signal
// handlers and the callback, and releases it again; when either raised,
// it leaves that exception set and throws Stopped.
class Between {
 public:
  explicit Between(py::object progress) : progress_(std::move(progress)) {}

  void operator()(std::uint64_t done, std::uint64_t all) const {
    const py::gil_scoped_acquire gil;
    if (PyErr_CheckSignals() != 0) throw Stopped{};
    if (progress_.is_none()) return;
    try {
      progress_(done, all);
    } catch (py::error_already_set &error) {
      error.restore();
      throw Stopped{};
    }
  }

 private:
  py::object progress_;
};

// Runs `work` with the GIL released, and turns what it throws into the
// Python exception it stands for: a refusal into ValueError with the
// command line's message, a run that does not fit into MemoryError, a
// picture that cannot be written into OSError, a stop into the exception
// that stopped it.
template <class Work>
auto Released(Work work) {
  try {
    const py::gil_scoped_release released;
    return work();
  } catch (const Stopped &) {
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

Generator GeneratorNamed(const std::string &name) {
  if (name == "linux") return Generator::kGlibc;
  if (name == "windows") return Generator::kMsvcrt;
  throw py::value_error(R"(the generator must be "linux" or "windows", got ")" + name + "\"");
}

unsigned ThreadsOf(std::optional<unsigned> threads) {
  return threads && *threads > 0 ? *threads : ProcessorsToUse();
}

// A study's values read and checked as the command line reads COUNT A B C
// and --seed.
Study Planned(const std::string &count, const std::string &a, const std::string &b,
              const std::string &c, const std::string &seed) {
  Options options;
  options.values = {count, a, b, c};
  options.seeds = seed;
  return PlanStudy(options);
}

// A new numpy array of `size` values.
template <class T>
py::array_t<T> Column(std::size_t size) {
  return py::array_t<T>(static_cast<py::ssize_t>(size));
}

// One numpy array per column of a study's rows, filled in place.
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

  py::array_t<std::uint32_t> seed;
  py::array_t<std::int32_t> count;
  py::array_t<double> a, b, c, pressure, temperature;
  py::array_t<std::int32_t> strokes;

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
};

// Where the rows go, taken while the GIL is held: writing through them
// needs it not.
struct RowsOut {
  explicit RowsOut(Columns &columns)
      : seed(columns.seed.mutable_data()),
        count(columns.count.mutable_data()),
        a(columns.a.mutable_data()),
        b(columns.b.mutable_data()),
        c(columns.c.mutable_data()),
        pressure(columns.pressure.mutable_data()),
        temperature(columns.temperature.mutable_data()),
        strokes(columns.strokes.mutable_data()) {}

  void Put(std::size_t index, const Row &row) const {
    seed[index] = row.seed;
    count[index] = row.count;
    a[index] = row.a;
    b[index] = row.b;
    c[index] = row.c;
    pressure[index] = row.pressure;
    temperature[index] = row.temperature;
    strokes[index] = row.strokes;
  }

  std::uint32_t *seed;
  std::int32_t *count;
  double *a, *b, *c, *pressure, *temperature;
  std::int32_t *strokes;
};

// Every row of `study` in its order (count outermost, then A, B, C, the
// seed innermost) to rows.Put, each the bits of its single run; `between`
// is called after each gas.
void EachRow(const Study &study, Generator generator, unsigned threads, const Between &between,
             const RowsOut &rows) {
  std::vector<fast::Vessel> vessels;
  for (const double first : study.a) {
    for (const double second : study.b) {
      for (const double third : study.c) vessels.push_back({first, second, third});
    }
  }
  const Perfektgas start_of_run;
  const fast::Start start = fast::StartOf(start_of_run);
  const std::size_t seeds = study.seeds.size();
  const std::uint64_t all = study.Runs();
  std::uint64_t done = 0;
  for (std::size_t k = 0; k < study.counts.size(); ++k) {
    const std::int32_t count = study.counts[k];
    std::vector<fast::Job> jobs;
    for (const std::uint32_t seed : study.seeds) jobs.push_back({generator, seed, count, vessels});
    if (!fast::CanVouch(jobs.front(), start)) {
      throw Failure(kBadInput, "a gas of " + std::to_string(count) +
                                   " particles is beyond what the module runs yet");
    }
    const std::size_t first = k * vessels.size() * seeds;
    fast::EvaluateJobs(jobs, start, threads, [&](std::size_t s, fast::Outcome &outcome) {
      for (std::size_t w = 0; w < vessels.size(); ++w) {
        const fast::Pushed &pushed = outcome.pushed[w];
        rows.Put(first + w * seeds + s, {study.seeds[s], count, vessels[w].a, vessels[w].b,
                                         vessels[w].c, pushed.P, pushed.T, pushed.nn});
      }
      done += vessels.size();
      between(done, all);
    });
  }
}

py::tuple RunOne(const std::string &count, const std::string &a, const std::string &b,
                 const std::string &c, const std::string &seed, const std::string &generator,
                 std::optional<unsigned> threads, py::object progress) {
  const Generator chosen = GeneratorNamed(generator);
  const Between between(std::move(progress));
  Columns columns(1);
  const RowsOut rows(columns);
  Released([&] {
    // Single values, each checked as the command line checks a run's.
    Study study;
    study.counts = {CountFrom(count)};
    study.a = {ExtentFrom(a, "first")};
    study.b = {ExtentFrom(b, "second")};
    study.c = {ExtentFrom(c, "third")};
    study.seeds = {seed.empty() ? 1 : SeedFrom(seed)};
    EachRow(study, chosen, ThreadsOf(threads), between, rows);
    return 0;
  });
  return py::make_tuple(columns.pressure.at(0), columns.temperature.at(0), columns.strokes.at(0));
}

py::dict StudyOf(const std::string &count, const std::string &a, const std::string &b,
                 const std::string &c, const std::string &seed, const std::string &generator,
                 std::optional<unsigned> threads, py::object progress) {
  const Generator chosen = GeneratorNamed(generator);
  const Between between(std::move(progress));
  const Study study = Released([&] { return Planned(count, a, b, c, seed); });
  Columns columns(study.Runs());
  const RowsOut rows(columns);
  Released([&] {
    EachRow(study, chosen, ThreadsOf(threads), between, rows);
    return 0;
  });
  return columns.Dict();
}

// What a study's values are, for a face that splits it: the counts and
// the seeds as numbers, the number of vessels and of runs.
py::dict PlanOf(const std::string &count, const std::string &a, const std::string &b,
                const std::string &c, const std::string &seed) {
  const Study study = Released([&] { return Planned(count, a, b, c, seed); });
  py::dict plan;
  plan["counts"] = study.counts;
  plan["seeds"] = study.seeds;
  plan["vessels"] = study.a.size() * study.b.size() * study.c.size();
  plan["runs"] = study.Runs();
  return plan;
}

// A study's rows as Columns gives them, read with the GIL held.
struct RowsIn {
  explicit RowsIn(const py::dict &columns)
      : seed(columns["seed"]),
        count(columns["count"]),
        a(columns["a"]),
        b(columns["b"]),
        c(columns["c"]),
        pressure(columns["pressure"]),
        temperature(columns["temperature"]),
        strokes(columns["strokes"]) {}

  [[nodiscard]] std::size_t Size() const { return static_cast<std::size_t>(seed.size()); }
  [[nodiscard]] Row At(std::size_t index) const {
    const auto i = static_cast<py::ssize_t>(index);
    return {seed.at(i), count.at(i),    a.at(i),           b.at(i),
            c.at(i),    pressure.at(i), temperature.at(i), strokes.at(i)};
  }

  py::array_t<std::uint32_t, py::array::c_style | py::array::forcecast> seed;
  py::array_t<std::int32_t, py::array::c_style | py::array::forcecast> count;
  py::array_t<double, py::array::c_style | py::array::forcecast> a, b, c, pressure, temperature;
  py::array_t<std::int32_t, py::array::c_style | py::array::forcecast> strokes;
};

// The summary of a study's rows: one group per run of as many rows as the
// study has seeds, each quantity's statistics gathered in the rows' order,
// as --summary gathers them.
py::dict SummaryOf(const std::string &count, const std::string &a, const std::string &b,
                   const std::string &c, const std::string &seed, const py::dict &columns) {
  const Study study = Released([&] { return Planned(count, a, b, c, seed); });
  const RowsIn rows(columns);
  const std::size_t seeds = study.seeds.size();
  if (rows.Size() != study.Runs()) throw py::value_error("the rows are not the study's");
  const std::size_t groups = rows.Size() / seeds;
  py::array_t<std::int32_t> counts = Column<std::int32_t>(groups);
  py::array_t<double> first = Column<double>(groups);
  py::array_t<double> second = Column<double>(groups);
  py::array_t<double> third = Column<double>(groups);
  py::array_t<std::int64_t> runs = Column<std::int64_t>(groups);
  const char *quantities[] = {"pressure", "temperature", "strokes"};
  const char *figures[] = {"mean", "sd", "se", "min", "max"};
  std::vector<py::array_t<double>> values;
  for (std::size_t k = 0; k < 15; ++k) values.push_back(Column<double>(groups));
  for (std::size_t g = 0; g < groups; ++g) {
    Statistics statistics[3];
    for (std::size_t s = 0; s < seeds; ++s) {
      const Row row = rows.At(g * seeds + s);
      statistics[0].Add(row.pressure);
      statistics[1].Add(row.temperature);
      statistics[2].Add(row.strokes);
    }
    const Row row = rows.At(g * seeds);
    counts.mutable_at(g) = row.count;
    first.mutable_at(g) = row.a;
    second.mutable_at(g) = row.b;
    third.mutable_at(g) = row.c;
    runs.mutable_at(g) = static_cast<std::int64_t>(statistics[0].Count());
    for (std::size_t q = 0; q < 3; ++q) {
      const double figure[] = {statistics[q].Mean(), statistics[q].Deviation(),
                               statistics[q].Error(), statistics[q].Least(),
                               statistics[q].Greatest()};
      for (std::size_t f = 0; f < 5; ++f) values[q * 5 + f].mutable_at(g) = figure[f];
    }
  }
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

// A folder of its own for a picture's file while it is written.
class Scratch {
 public:
  Scratch() {
    std::string pattern = "/tmp/perfektgas-python-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) throw Failure(kNoOutput, "no temporary folder");
    folder_ = pattern;
  }
  ~Scratch() {
    std::remove((folder_ + "/picture.svg").c_str());
    std::remove(folder_.c_str());
  }
  Scratch(const Scratch &) = delete;
  Scratch &operator=(const Scratch &) = delete;
  [[nodiscard]] std::string Path() const { return folder_ + "/picture.svg"; }

 private:
  std::string folder_;
};

void CheckPicture(const std::string &count, const std::string &a, const std::string &b,
                  const std::string &c, const std::string &seed) {
  Released([&] {
    const Study study = Planned(count, a, b, c, seed);
    const Scratch scratch;
    const StudyPicture picture(study, scratch.Path(), "");
    return 0;
  });
}

std::string PictureOf(const std::string &count, const std::string &a, const std::string &b,
                      const std::string &c, const std::string &seed, const py::dict &columns,
                      const std::string &title) {
  const RowsIn rows(columns);
  return Released([&] {
    const Study study = Planned(count, a, b, c, seed);
    const Scratch scratch;
    StudyPicture picture(study, scratch.Path(), title);
    for (std::size_t i = 0; i < rows.Size(); ++i) picture.Add(rows.At(i));
    picture.Commit();
    std::ifstream file(scratch.Path(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
  });
}

}  // namespace

PYBIND11_MODULE(_perfektgas, module) {
  module.doc() = "The engine of perfektgas; use the package perfektgas.";
  module.def("run", &RunOne, py::arg("count"), py::arg("a"), py::arg("b"), py::arg("c"),
             py::arg("seed"), py::arg("generator"), py::arg("threads"), py::arg("progress"));
  module.def("study", &StudyOf, py::arg("count"), py::arg("a"), py::arg("b"), py::arg("c"),
             py::arg("seed"), py::arg("generator"), py::arg("threads"), py::arg("progress"));
  module.def("plan", &PlanOf, py::arg("count"), py::arg("a"), py::arg("b"), py::arg("c"),
             py::arg("seed"));
  module.def("summarise", &SummaryOf, py::arg("count"), py::arg("a"), py::arg("b"), py::arg("c"),
             py::arg("seed"), py::arg("columns"));
  module.def("check_picture", &CheckPicture, py::arg("count"), py::arg("a"), py::arg("b"),
             py::arg("c"), py::arg("seed"));
  module.def("picture", &PictureOf, py::arg("count"), py::arg("a"), py::arg("b"), py::arg("c"),
             py::arg("seed"), py::arg("columns"), py::arg("title"));
}
