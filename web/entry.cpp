// The page's engine: what the page's worker calls, bound to JavaScript by
// embind. The page hands over the values as the command line takes them
// (texts, lists and ranges included) and gets back the console's bytes: a
// single run's three report lines, a study's rows, its summary and its
// picture, or the message of what was refused.
#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "console/input.h"
#include "engine/failure.h"
#include "engine/memory_check.h"
#include "fast/fast.h"
#include "fast/jobs.h"
#include "generator/generator.h"
#include "model/perfektgas.h"
#include "program/options.h"
#include "program/study.h"
#include "program/study_picture.h"
#include "rules/progress.h"
#include "study/study_values.h"
#include "study/table.h"
#include "text/shortest.h"

using emscripten::val;

namespace {

// A reported double as the console writes it: six significant digits, or
// with `precise` the shortest form that reads back to the same double.
std::string Formatted(double value, bool precise) {
  if (precise && std::isfinite(value)) return ShortestForm(value);
  std::ostringstream text;
  text << value;
  return text.str();
}

// The page's choice of the C library whose rand() draws the gas: the page
// never uses its own rand(), which is neither.
Generator GeneratorOf(int which) { return which == 1 ? Generator::kMsvcrt : Generator::kGlibc; }

// What the page asks for: the five texts as the command line takes them
// (the seed's empty for the unseeded gas), and the controls.
struct Asked {
  std::string count, a, b, c, seed;
  Generator generator = Generator::kGlibc;
  bool precise = false;
  bool summary = false;
  unsigned threads = 1;
};

Options OptionsOf(const Asked &asked) {
  Options options;
  options.values = {asked.count, asked.a, asked.b, asked.c};
  options.seeds = asked.seed;
  options.precise = asked.precise;
  options.summary = asked.summary;
  return options;
}

// Runs every combination of `study` in the program's order (count
// outermost, then A, B, C, the seed innermost), each a gas of its own, and
// hands each row to `row` in that order; `done(runs done)` between calls.
template <class RowSink, class Done>
void EachRow(const Study &study, const Asked &asked, RowSink row, Done done) {
  ResetRunState();
  const Perfektgas start_of_run;
  const fast::Start start = fast::StartOf(start_of_run);
  std::vector<fast::Job> jobs;
  std::uint64_t finished = 0;
  const auto evaluate = [&] {
    fast::EvaluateJobs(jobs, start, asked.threads, [&](std::size_t i, fast::Outcome &outcome) {
      const fast::Job &job = jobs[i];
      const fast::Pushed &pushed = outcome.pushed.front();
      row(Row{job.seed, job.count, job.vessels[0].a, job.vessels[0].b, job.vessels[0].c, pushed.P,
              pushed.T, pushed.nn});
    });
    finished += jobs.size();
    jobs.clear();
    done(finished);
  };
  for (const std::int32_t count : study.counts) {
    for (const double first : study.a) {
      for (const double second : study.b) {
        for (const double third : study.c) {
          for (const std::uint32_t seed : study.seeds) {
            fast::Job job{asked.generator, seed, count, {{first, second, third}}};
            if (!fast::CanVouch(job, start)) {
              throw Failure(kBadInput, "the page cannot evaluate this run");
            }
            jobs.push_back(std::move(job));
            if (jobs.size() == 256) evaluate();
          }
        }
      }
    }
  }
  if (!jobs.empty()) evaluate();
}

// A message as the page shows it: the console's own words, without its
// pointer to --help, which the page has no use for.
std::string OnPage(const std::string &message) {
  const std::string help = "; see perfektgas --help";
  if (message.size() >= help.size() &&
      message.compare(message.size() - help.size(), help.size(), help) == 0) {
    return message.substr(0, message.size() - help.size());
  }
  return message;
}

val Refusal(const Failure &failure) {
  val result = val::object();
  result.set("error", OnPage(failure.what()));
  result.set("status", static_cast<int>(failure.status()));
  return result;
}

// The page's progress(done, all) for the single run going on, which the
// fast evaluation's Progress reaches on the calling thread between its
// chunks of work.
const val *single_progress = nullptr;

void ShowProgress(const char * /*step*/, std::int32_t done) {
  if (single_progress != nullptr) {
    (*single_progress)(static_cast<double>(done), static_cast<double>(buffer));
  }
}

// Points Progress at the page's callback for its scope.
struct ShowingProgress {
  explicit ShowingProgress(const val &progress) {
    single_progress = &progress;
    Progress = ShowProgress;
  }
  ~ShowingProgress() {
    Progress = nullptr;
    single_progress = nullptr;
  }
  ShowingProgress(const ShowingProgress &) = delete;
  ShowingProgress &operator=(const ShowingProgress &) = delete;
};

// The single run of plain values: its three report lines.
val SingleRun(const Study &study, const Asked &asked, const val &progress) {
  ResetRunState();  // Progress among the run state: set after it
  const ShowingProgress showing(progress);
  buffer = study.counts.front();
  a = study.a.front();
  b = study.b.front();
  c = study.c.front();
  Perfektgas N;
  fast::Evaluation evaluation(asked.generator, asked.threads, study.seeds.front());
  if (!evaluation.CanVouch()) throw Failure(kBadInput, "the page cannot evaluate this run");
  CheckMemory(buffer, evaluation.MemoryNeeded(), AvailableMemory());
  evaluation.Ensemble(N);
  evaluation.Push();
  std::string report = "Pressure: " + Formatted(P, asked.precise) + "\n";
  N.Temp();
  report += "Temperature: " + Formatted(T, asked.precise) + "\n";
  N.Hit();
  report += "The number of strokes of the gas particles: " + std::to_string(nn) + "\n";
  val result = val::object();
  result.set("report", report);
  return result;
}

Asked AskedOf(const val &request) {
  Asked asked;
  asked.count = request["count"].as<std::string>();
  asked.a = request["a"].as<std::string>();
  asked.b = request["b"].as<std::string>();
  asked.c = request["c"].as<std::string>();
  asked.seed = request["seed"].as<std::string>();
  asked.generator = GeneratorOf(request["generator"].as<int>());
  asked.precise = request["precise"].as<bool>();
  asked.summary = request["summary"].as<bool>();
  asked.threads = std::max(1u, request["threads"].as<unsigned>());
  return asked;
}

// The study's command line, as the picture's title names it: the program's
// that makes the same picture.
std::string TitleOf(const Asked &asked) {
  std::string title = "perfektgas";
  if (!asked.seed.empty()) title += " --seed=" + asked.seed;
  title +=
      " --plot=perfektgas.svg -- " + asked.count + " " + asked.a + " " + asked.b + " " + asked.c;
  return title;
}

// Runs what the page asks: {count, a, b, c, seed, generator (0 Linux,
// 1 Windows), precise, summary, threads, picture}, and gives {report} for
// a single run, {table, csv, json, svg, runs} for a study, or {error,
// status} for what was refused. progress(done, all) is called between
// batches of runs.
val Evaluate(const val &request, const val &progress) {
  try {
    const Asked asked = AskedOf(request);
    // Plain values, as the command line takes them without a list: each
    // checked as a single value is, with its message.
    const bool plain = !asked.summary && !IsList(asked.count) && !IsList(asked.a) &&
                       !IsList(asked.b) && !IsList(asked.c) && !IsList(asked.seed);
    if (plain) {
      Study single;
      single.seeds = {asked.seed.empty() ? 1u : SeedFrom(asked.seed)};
      single.counts = {CountFrom(asked.count)};
      single.a = {ExtentFrom(asked.a, "first")};
      single.b = {ExtentFrom(asked.b, "second")};
      single.c = {ExtentFrom(asked.c, "third")};
      return SingleRun(single, asked, progress);
    }
    const Options options = OptionsOf(asked);
    const Study study = PlanStudy(options);
    if (study.Runs() == 1 && !asked.summary) return SingleRun(study, asked, progress);
    std::optional<StudyPicture> picture;
    const std::string path = "/tmp/perfektgas.svg";
    const bool drawn = request["picture"].as<bool>();
    std::string picture_note;
    // A study the picture cannot draw (none or more than two of count, a,
    // b, c vary) still gives its rows, and says why there is no picture.
    try {
      if (drawn) picture.emplace(study, path, TitleOf(asked));
    } catch (const Failure &failure) {
      picture_note = OnPage(failure.what());
    }
    const Table csv(Format::kCsv, false, asked.summary);
    const Table json(Format::kJson, false, asked.summary);
    std::string csv_text = csv.Header();
    std::string json_text = json.Header();
    GroupRow group;
    std::size_t in_group = 0;
    EachRow(
        study, asked,
        [&](const Row &row) {
          if (picture) picture->Add(row);
          if (!asked.summary) {
            csv_text += csv.Line(row);
            json_text += json.Line(row);
            return;
          }
          if (in_group == 0) group = {row.count, row.a, row.b, row.c, {}, {}, {}};
          group.pressure.Add(row.pressure);
          group.temperature.Add(row.temperature);
          group.strokes.Add(row.strokes);
          if (++in_group == study.seeds.size()) {
            csv_text += csv.Line(group);
            json_text += json.Line(group);
            in_group = 0;
          }
        },
        [&](std::uint64_t done) {
          progress(static_cast<double>(done), static_cast<double>(study.Runs()));
        });
    val result = val::object();
    result.set("csv", csv_text);
    result.set("json", json_text);
    result.set("runs", static_cast<double>(study.Runs()));
    if (!picture_note.empty()) result.set("pictureNote", picture_note);
    if (picture) {
      picture->Commit();
      std::ifstream file(path, std::ios::binary);
      result.set("svg", std::string(std::istreambuf_iterator<char>(file), {}));
    }
    return result;
  } catch (const Failure &failure) {
    return Refusal(failure);
  }
}

// The message for one field's text alone, as the command line would refuse
// it ("" when it is taken): `field` is count, a, b, c or seed.
std::string Check(const std::string &field, const std::string &text) {
  try {
    const char *which = field == "a" ? "first" : field == "b" ? "second" : "third";
    if (!IsList(text)) {
      if (field == "count") {
        (void)CountFrom(text);
      } else if (field == "seed") {
        if (!text.empty()) (void)SeedFrom(text);
      } else {
        (void)ExtentFrom(text, which);
      }
      return "";
    }
    std::optional<ValueList> list;
    if (field == "count") {
      list.emplace(text, ValueKind{"the count of particles", true,
                                   [](const std::string &value) { return CountFrom(value); }});
    } else if (field == "seed") {
      list.emplace(text, ValueKind{"the seed", true,
                                   [](const std::string &value) { return SeedFrom(value); }});
    } else {
      list.emplace(
          text, ValueKind{std::string("the vessel's ") + which + " extent", false,
                          [which](const std::string &value) { return ExtentFrom(value, which); }});
    }
    // Each value through its check, where the list is not too long to be
    // a study's (the study's plan then says so).
    if (list->Size().AtMost(kMostRuns)) (void)list->Values();
    return "";
  } catch (const Failure &failure) {
    return OnPage(failure.what());
  }
}

}  // namespace

EMSCRIPTEN_BINDINGS(perfektgas) {
  emscripten::function("evaluate", &Evaluate);
  emscripten::function("check", &Check);
}
