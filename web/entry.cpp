// The page's engine: what the page's worker calls, bound to JavaScript by
// embind. The page hands over the values as the command line takes them
// (texts, lists and ranges included) and gets back the console's bytes: a
// single run's three report lines, a study's rows as CSV and JSON Lines,
// with its summary when asked, and its picture, or the message of what was
// refused. Everything goes through the faces' interface (study/face.h).
#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <cstdint>
#include <numeric>
#include <optional>
#include <string>
#include <utility>

#include "study/face.h"
#include "study/study_values.h"
#include "study/value_text.h"

using emscripten::val;

namespace {

// What the page asks for: the five texts as the command line takes them
// (the seed's empty for the unseeded gas), and the controls.
struct Asked {
  StudyTexts texts;
  bool precise = false;
  bool summary = false;
  bool picture = false;
};

Asked AskedOf(const val &request) {
  Asked asked;
  asked.texts.count = request["count"].as<std::string>();
  asked.texts.a = request["a"].as<std::string>();
  asked.texts.b = request["b"].as<std::string>();
  asked.texts.c = request["c"].as<std::string>();
  asked.texts.seeds = request["seed"].as<std::string>();
  asked.precise = request["precise"].as<bool>();
  asked.summary = request["summary"].as<bool>();
  asked.picture = request["picture"].as<bool>();
  return asked;
}

// The page's choice of whose rand() draws the gas (0 Linux's, 1 Windows'):
// never the page's own rand(), which is neither. `threads`: no more than
// the engine's pool of workers holds (web/CMakeLists.txt), as the page
// says. progress(done, all) is the page's, called on this thread.
Controls ControlsOf(const val &request, const val &progress) {
  Controls controls;
  controls.generator = request["generator"].as<int>() == 1 ? Generator::kMsvcrt : Generator::kGlibc;
  controls.threads = std::max(1u, request["threads"].as<unsigned>());
  controls.progress = [&progress](std::uint64_t done, std::uint64_t all, const char * /*step*/) {
    progress(static_cast<double>(done), static_cast<double>(all));
    return true;
  };
  return controls;
}

// Whether the values are those of a single run as the command line takes
// them: no list or range among them, and no summary asked.
bool Plain(const Asked &asked) {
  const StudyTexts &texts = asked.texts;
  return !asked.summary && !IsList(texts.count) && !IsList(texts.a) && !IsList(texts.b) &&
         !IsList(texts.c) && !IsList(texts.seeds);
}

val Refusal(const Failure &failure) {
  val result = val::object();
  result.set("error", std::string(failure.what()));
  result.set("status", static_cast<int>(failure.status()));
  return result;
}

val Report(const RunTexts &texts, const Asked &asked, const Controls &controls) {
  val result = val::object();
  result.set("report", ReportLines(RunSingle(texts, controls), asked.precise));
  return result;
}

// The command line whose --plot draws the same picture, as its title.
std::string TitleOf(const StudyTexts &texts) {
  std::string title = "perfektgas";
  if (!texts.seeds.empty()) title += " --seed=" + texts.seeds;
  return title + " --plot=perfektgas.svg -- " + texts.count + " " + texts.a + " " + texts.b + " " +
         texts.c;
}

// What the picture of `study` shows, for its text alternative, or why
// there is none: the names of count, a, b, c that vary (the first along
// its axis, the second with a curve for each value, as the picture
// chooses them), how many values each has, and how many seeds.
val PictureAbout(const Study &study) {
  const char *const names[] = {"count", "a", "b", "c"};
  const std::size_t sizes[] = {study.counts.size(), study.a.size(), study.b.size(), study.c.size()};
  val varied = val::array();
  val values = val::array();
  for (std::size_t i = 0; i < 4; ++i) {
    if (sizes[i] < 2) continue;
    varied.call<void>("push", std::string(names[i]));
    values.call<void>("push", static_cast<double>(sizes[i]));
  }
  val about = val::object();
  about.set("varied", varied);
  about.set("values", values);
  about.set("seeds", static_cast<double>(study.seeds.size()));
  return about;
}

// Roughly how many seconds the page takes, on one thread, for what is
// asked, from the values alone, before anything runs; 0 for what is
// refused (a refusal takes no time). A gas costs about 10 ns a particle
// for each vessel it is held in (the pressure's sums are each vessel's
// own), and a run about 300 us besides: both above what the page takes
// on one thread under load (docs/web.md).
double Estimate(const val &request) {
  constexpr double kParticleVessel = 1e-8;
  constexpr double kRun = 3e-4;
  try {
    const Asked asked = AskedOf(request);
    if (Plain(asked)) {
      const StudyTexts &texts = asked.texts;
      // Any value refused: refused at once, whatever the count.
      (void)ExtentFrom(texts.a, "first");
      (void)ExtentFrom(texts.b, "second");
      (void)ExtentFrom(texts.c, "third");
      if (!texts.seeds.empty()) (void)SeedFrom(texts.seeds);
      return kRun + kParticleVessel * CountFrom(texts.count);
    }
    Controls controls;
    controls.generator = Generator::kGlibc;
    const Study study = PlanStudy(asked.texts, controls, false);
    const double particles =
        std::accumulate(study.counts.begin(), study.counts.end(), 0.0,
                        [](double sum, std::int32_t count) { return sum + count; });
    const double vessels = static_cast<double>(study.a.size() * study.b.size() * study.c.size());
    return kParticleVessel * particles * vessels * static_cast<double>(study.seeds.size()) +
           kRun * static_cast<double>(study.Runs());
  } catch (const Failure &) {
    return 0;
  }
}

// Runs what the page asks: {count, a, b, c, seed, generator (0 Linux,
// 1 Windows), precise, summary, threads, picture}, and gives {report} for
// a single run; {csv, json, runs, svg or pictureNote, and pictureAbout}
// for a study, the bytes of --format=csv, --format=json and --plot (with
// --summary when asked); or {error, status} for what was refused. progress(done, all) is
// called between batches of the work.
val Evaluate(const val &request, const val &progress) {
  try {
    const Asked asked = AskedOf(request);
    const Controls controls = ControlsOf(request, progress);
    const StudyTexts &texts = asked.texts;
    if (Plain(asked))
      return Report({texts.count, texts.a, texts.b, texts.c, texts.seeds}, asked, controls);
    const Study study = PlanStudy(texts, controls, asked.picture);
    // Lists of one value each: the single run of those values, as the
    // command line takes them.
    if (study.Runs() == 1 && !asked.summary) {
      const std::string seed = texts.seeds.empty() ? "" : std::to_string(study.seeds.front());
      return Report({study.texts[0], study.texts[1], study.texts[2], study.texts[3], seed}, asked,
                    controls);
    }
    // A study the picture cannot draw (none or more than two of count, a,
    // b, c vary) still gives its rows, and says why there is no picture.
    std::optional<StudyPicture> picture;
    std::string picture_note;
    if (asked.picture) {
      try {
        picture.emplace(study, TitleOf(texts));
      } catch (const Failure &failure) {
        picture_note = failure.what();
      }
    }
    const Table csv(Format::kCsv, false, asked.summary);
    const Table json(Format::kJson, false, asked.summary);
    std::string csv_text = csv.Header();
    std::string json_text = json.Header();
    Summary summary(study);
    RunStudy(study, controls, [&](const Row &row) {
      if (picture) picture->Add(row);
      if (!asked.summary) {
        csv_text += csv.Line(row);
        json_text += json.Line(row);
      } else if (const GroupRow *group = summary.Add(row)) {
        csv_text += csv.Line(*group);
        json_text += json.Line(*group);
      }
    });
    val result = val::object();
    if (asked.picture) result.set("pictureAbout", PictureAbout(study));
    result.set("csv", csv_text);
    result.set("json", json_text);
    result.set("runs", static_cast<double>(study.Runs()));
    if (picture) result.set("svg", picture->Svg());
    if (!picture_note.empty()) result.set("pictureNote", picture_note);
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
    const bool count = field == "count";
    const bool seed = field == "seed";
    if (seed && text.empty()) return "";
    if (!IsList(text)) {
      if (count) {
        (void)CountFrom(text);
      } else if (seed) {
        (void)SeedFrom(text);
      } else {
        (void)ExtentFrom(text, which);
      }
      return "";
    }
    ValueKind kind;
    if (count) {
      kind = {"the count of particles", true,
              [](const std::string &value) { return CountFrom(value); }};
    } else if (seed) {
      kind = {"the seed", true, [](const std::string &value) { return SeedFrom(value); }};
    } else {
      kind = {std::string("the vessel's ") + which + " extent", false,
              [which](const std::string &value) { return ExtentFrom(value, which); }};
    }
    const ValueList list(text, std::move(kind));
    // Each value through its check, where the list is not too long to be
    // a study's (the study's plan then says so).
    if (list.Size().AtMost(kMostRuns)) (void)list.Values();
    return "";
  } catch (const Failure &failure) {
    return failure.what();
  }
}

}  // namespace

EMSCRIPTEN_BINDINGS(perfektgas) {
  emscripten::function("evaluate", &Evaluate);
  emscripten::function("check", &Check);
  emscripten::function("estimate", &Estimate);
}
