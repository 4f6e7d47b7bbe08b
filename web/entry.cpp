// The page's engine: what the page's worker calls, bound to JavaScript by
// embind. The page hands over the values as the command line takes them
// (texts, lists and ranges included) and gets back the console's bytes: a
// single run's three report lines, a study's rows as CSV and JSON Lines
// (handed over in pieces as they are done), with its summary when asked,
// and its picture, or the message of what was refused. Everything goes
// through the door (study/face.h), the one header of the engine it sees.
#include <emscripten/bind.h>
#include <emscripten/threading.h>
#include <emscripten/val.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <numeric>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "study/face.h"

using emscripten::val;

namespace {

// What the page asks for: the five texts as the command line takes them
// (the seed's empty for the unseeded gas), and the controls.
struct Asked {
  ValueTexts texts;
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
  asked.texts.seed = request["seed"].as<std::string>();
  asked.precise = request["precise"].as<bool>();
  asked.summary = request["summary"].as<bool>();
  asked.picture = request["picture"].as<bool>();
  return asked;
}

// The page's choice of whose rand() draws the gas (0 Linux's, 1 Windows'):
// never the page's own rand(), which is neither. `threads`: no more than
// the engine's pool of workers holds (web/CMakeLists.txt), as the page
// says. progress(done, all) is the page's, called on this thread, after
// `between` (when given).
FaceControls ControlsOf(const val &request, const val &progress,
                        const std::function<void()> &between = nullptr) {
  FaceControls controls;
  controls.generator =
      request["generator"].as<int>() == 1 ? FaceGenerator::kWindows : FaceGenerator::kLinux;
  controls.threads = std::max(1u, request["threads"].as<unsigned>());
  controls.progress = [&progress, between](std::uint64_t done, std::uint64_t all,
                                           const char * /*step*/) {
    if (between) between();
    progress(static_cast<double>(done), static_cast<double>(all));
    return true;
  };
  return controls;
}

// The most bytes of the rows' text that wait to be handed to the page, of
// both formats together. The strings that hold them grow by doubling and
// keep their room: 4 times as much at most, which the study's plan counts.
constexpr std::size_t kWaitingText = std::size_t{2} << 20;
constexpr std::uint64_t kWaitingHeld = 4 * std::uint64_t{kWaitingText};

// A study's rows on their way to the page: added on the thread that hands
// the rows over (one of the engine's pool, with threads), handed to
// rows({csv, json, lines, runs, all}) on the engine's own thread, the one
// that may call the page. Every row whole: the page holds the study's
// first rows whenever it stops it. A row that would take the text past
// kWaitingText waits until what is there is handed over (on the engine's
// own thread, it hands it over itself), so the text never holds more.
class RowsOnTheirWay {
 public:
  RowsOnTheirWay(val rows, std::uint64_t all, std::string csv, std::string json)
      : rows_(std::move(rows)), all_(all), csv_(std::move(csv)), json_(std::move(json)) {}

  // One run's row done, and the lines it completes (none for a row that
  // is not the last of its group in a summary).
  void Add(const std::string &csv, const std::string &json, bool line) {
    std::unique_lock<std::mutex> lock(mutex_);
    const auto room = [&] {
      return closed_ || Empty() ||
             csv_.size() + json_.size() + csv.size() + json.size() <= kWaitingText;
    };
    if (!room()) {
      if (emscripten_is_main_runtime_thread()) {
        HandOver(lock);
      } else {
        handed_.wait(lock, room);
      }
    }
    csv_ += csv;
    json_ += json;
    lines_ += line ? 1 : 0;
    ++runs_;
  }

  // On the engine's own thread: what is there handed to the page, the
  // rows held up meanwhile.
  void HandOver() {
    std::unique_lock<std::mutex> lock(mutex_);
    HandOver(lock);
  }

  // No row waits for a hand-over any longer: the study ends.
  void Close() {
    const std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
    handed_.notify_all();
  }

 private:
  [[nodiscard]] bool Empty() const { return csv_.empty() && json_.empty(); }

  // The bytes go as views of the engine's memory, valid during the call
  // alone (the page copies them out): no text is made of them, which
  // would leave the page's memory its garbage to collect.
  void HandOver(std::unique_lock<std::mutex> &lock) {
    (void)lock;  // held: the views are of the texts the rows are added to
    if (Empty() && runs_ == handed_runs_) return;
    const auto view = [](const std::string &text) {
      return val(emscripten::typed_memory_view(
          text.size(), reinterpret_cast<const unsigned char *>(text.data())));
    };
    val piece = val::object();
    piece.set("csv", view(csv_));
    piece.set("json", view(json_));
    piece.set("lines", static_cast<double>(lines_));
    piece.set("runs", static_cast<double>(runs_));
    piece.set("all", static_cast<double>(all_));
    rows_(piece);
    csv_.clear();
    json_.clear();
    lines_ = 0;
    handed_runs_ = runs_;
    handed_.notify_all();
  }

  val rows_;
  std::uint64_t all_;
  std::mutex mutex_;
  std::condition_variable handed_;
  std::string csv_;
  std::string json_;
  std::uint64_t lines_ = 0;        // lines of csv_ (the header not counted)
  std::uint64_t runs_ = 0;         // runs whose row is done
  std::uint64_t handed_runs_ = 0;  // of them, handed to the page
  bool closed_ = false;
};

// Whether the values are those of a single run as the command line takes
// them: no list or range among them, and no summary asked.
bool Plain(const Asked &asked) { return !asked.summary && !HasList(asked.texts); }

val Refusal(const FaceError &failure) {
  val result = val::object();
  result.set("error", std::string(failure.what()));
  result.set("status", static_cast<int>(failure.status()));
  return result;
}

// The run state `row` holds, as `perfektgas --state --format=csv` writes
// it (`csv`: its header and its line, every digit), and its values as
// doubles (a NaN or an infinity too), with what the guard held ri against.
val StateOf(const Row &row) {
  const RowState &state = row.state;
  val values = val::object();
  const std::pair<const char *, double> doubles[] = {
      {"t", state.t},   {"dlr", state.dlr}, {"ri", state.ri}, {"v", state.v}, {"P1", state.P1},
      {"P2", state.P2}, {"P3", state.P3},   {"P", state.P},   {"T", state.T}, {"nn", state.nn}};
  for (const auto &[name, value] : doubles) values.set(name, value);
  values.set("guard", state.guard);
  val bounds = val::array();
  for (const double bound : WallGuardBounds(row)) bounds.call<void>("push", bound);
  values.set("guardBounds", bounds);
  const FaceTable table(Format::kCsv, false, false, true);
  values.set("csv", table.Header() + table.Line(row));
  return values;
}

// A single run's report, its run state, and the count and seed whose gas
// particles() draws.
val Report(const ValueTexts &texts, const Asked &asked, const FaceControls &controls) {
  const Row row = RunSingle(texts, controls);
  val result = val::object();
  result.set("report", ReportLines(row, asked.precise));
  result.set("state", StateOf(row));
  val gas = val::object();
  gas.set("count", texts.count);
  gas.set("seed", texts.seed);
  result.set("gas", gas);
  return result;
}

// What the picture of `study` shows, for its text alternative, or why
// there is none: the names of count, a, b, c that vary (the first along
// its axis, the second with a curve for each value, as the picture
// chooses them), how many values each has, and how many seeds.
val PictureAbout(const FaceStudy &study) {
  const char *const names[] = {"count", "a", "b", "c"};
  const std::size_t sizes[] = {study.Counts().size(), study.A().size(), study.B().size(),
                               study.C().size()};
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
  about.set("seeds", static_cast<double>(study.Seeds().size()));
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
      const ValueTexts &texts = asked.texts;
      // Any value refused: refused at once, whatever the count.
      (void)FaceExtent(texts.a, "first");
      (void)FaceExtent(texts.b, "second");
      (void)FaceExtent(texts.c, "third");
      if (!texts.seed.empty()) (void)FaceSeed(texts.seed);
      return kRun + kParticleVessel * FaceCount(texts.count);
    }
    FaceRequest plan;
    plan.values = asked.texts;
    plan.controls.generator = FaceGenerator::kLinux;
    const FaceStudy study(plan);
    const double particles =
        std::accumulate(study.Counts().begin(), study.Counts().end(), 0.0,
                        [](double sum, std::int32_t count) { return sum + count; });
    const double vessels =
        static_cast<double>(study.A().size() * study.B().size() * study.C().size());
    return kParticleVessel * particles * vessels * static_cast<double>(study.Seeds().size()) +
           kRun * static_cast<double>(study.Runs());
  } catch (const FaceError &) {
    return 0;
  }
}

// The most bytes the page gives a study's picture at its peak (the
// points kept, the document as it is drawn), beyond which it draws none:
// a picture of some 30,000 runs. The page's memory, and the <img> that
// shows the document, stay within some 100 MB more than at rest.
constexpr std::uint64_t kMostPictureBytes = std::uint64_t{64} << 20;

// The plan of a study, with its picture when asked and it fits in
// kMostPictureBytes and in the memory left; else without it, the study
// saying why (FaceStudy::PictureTooLarge).
FaceStudy Planned(const Asked &asked, const FaceControls &controls) {
  FaceRequest request;
  request.values = asked.texts;
  request.controls = controls;
  request.summary = asked.summary;
  request.picture = asked.picture;
  request.title = PictureTitle(asked.texts);
  request.picture_at_most = kMostPictureBytes;
  request.besides = kWaitingHeld;
  return FaceStudy(request);
}

// Runs what the page asks: {count, a, b, c, seed, generator (0 Linux,
// 1 Windows), precise, summary, threads, picture}, and gives {report} for
// a single run, with its run state and the gas particles() draws (see
// Report); for a study, its rows handed to rows({csv, json, lines,
// runs, all}) as they are done, the bytes of --format=csv and
// --format=json (with --summary when asked) in pieces, with the lines
// and the runs done so far, and then {runs, svg or pictureTooLarge (or
// neither: the page says why from pictureAbout), pictureAbout}, svg the
// bytes of --plot; or {error, status}
// for what was refused. progress(done, all) is called between batches of
// the work.
val Evaluate(const val &request, const val &progress, const val &rows) {
  try {
    const Asked asked = AskedOf(request);
    const ValueTexts &texts = asked.texts;
    if (Plain(asked)) return Report(texts, asked, ControlsOf(request, progress));
    // A study the picture cannot draw (none or more than two of count, a,
    // b, c vary) still gives its rows, and says why there is no picture.
    FaceStudy study = Planned(asked, ControlsOf(request, progress));
    // Lists of one value each: the single run of those values, as the
    // command line takes them.
    if (const std::optional<ValueTexts> single = study.SingleRun()) {
      return Report(*single, asked, ControlsOf(request, progress));
    }
    const FaceTable csv(Format::kCsv, false, asked.summary);
    const FaceTable json(Format::kJson, false, asked.summary);
    RowsOnTheirWay on_way(rows, study.Runs(), csv.Header(), json.Header());
    FaceControls controls = ControlsOf(request, progress, [&on_way] { on_way.HandOver(); });
    const auto progressed = controls.progress;
    // A row waiting for a hand-over that will never come would hold up
    // the study's end.
    controls.progress = [&](std::uint64_t done, std::uint64_t all, const char *step) {
      try {
        return progressed(done, all, step);
      } catch (...) {
        on_way.Close();
        throw;
      }
    };
    study.Run(controls, [&](const Row &row, const GroupRow *group) {
      on_way.Add(csv.LineOf(row, group), json.LineOf(row, group),
                 !asked.summary || group != nullptr);
    });
    on_way.HandOver();
    val result = val::object();
    if (asked.picture) result.set("pictureAbout", PictureAbout(study));
    result.set("runs", static_cast<double>(study.Runs()));
    if (study.HasPicture()) result.set("svg", study.Svg());
    if (!study.PictureTooLarge().empty()) result.set("pictureTooLarge", study.PictureTooLarge());
    return result;
  } catch (const FaceError &failure) {
    return Refusal(failure);
  }
}

// The message for one field's text alone, as the command line would refuse
// it ("" when it is taken): `field` is count, a, b, c or seed.
std::string Check(const std::string &field, const std::string &text) {
  return FieldRefusal(field, text);
}

// The indices, as --particles takes them, of an even sample of at most
// `most` (at least 2) of a gas of `count` particles: every index where
// there are no more, else every step-th from 0 and the last, whose
// flight is ri. `step` is set to the sample's step (1: every particle).
std::string SampleOf(std::int32_t count, std::int32_t most, std::int32_t &step) {
  step = 1;
  if (count <= most) return "0.." + std::to_string(count - 1);
  step = count / (most - 1) + 1;
  // (count - 1) / step + 1 < most indices of the steps, and the last.
  std::string indices = "0.." + std::to_string(count - 1) + ".." + std::to_string(step);
  if ((count - 1) % step != 0) indices += "," + std::to_string(count - 1);
  return indices;
}

// A gas's particles, drawn without its arrays: request's {count, seed
// (empty: the unseeded gas), generator (0 Linux, 1 Windows), indices (as
// --particles takes them; empty: an even sample of at most `most`), text}.
// Gives {indices, values (12 doubles a particle: r1, v1, v2 and r2, each
// x, y, z), step (of the sample; 1 for every particle or for indices
// asked)}, with `text` the lines of --particles --format=csv too (csv);
// or {error, status} for what was refused, in the console's words.
val Particles(const val &request) {
  try {
    const std::string count_text = request["count"].as<std::string>();
    std::string indices_text = request["indices"].as<std::string>();
    const std::string seed_text = request["seed"].as<std::string>();
    std::int32_t step = 1;
    if (indices_text.empty()) {
      const std::int32_t count = FaceCount(count_text);
      val none = val::object();
      if (count == 0) {
        none.set("indices", val::global("Float64Array").new_(0));
        none.set("values", val::global("Float64Array").new_(0));
        none.set("step", 1);
        return none;
      }
      indices_text = SampleOf(count, std::max(2, request["most"].as<std::int32_t>()), step);
    }
    FaceControls controls;
    controls.generator =
        request["generator"].as<int>() == 1 ? FaceGenerator::kWindows : FaceGenerator::kLinux;
    controls.threads = 1;
    const bool text = request["text"].as<bool>();
    const FaceTable table(Format::kCsv, false, false);
    std::string csv = text ? table.ParticleHeader() : std::string();
    std::vector<double> indices;
    std::vector<double> values;
    EachParticleOf(
        count_text, indices_text, seed_text, controls,
        [&](std::uint64_t index, const FaceParticle &particle) {
          indices.push_back(static_cast<double>(index));
          for (const FacePoint &part : {particle.r1, particle.v1, particle.v2, particle.r2}) {
            values.insert(values.end(), {part.x, part.y, part.z});
          }
          if (text) csv += table.Line(index, particle);
        });
    const auto copied = [](const std::vector<double> &numbers) {
      return val::global("Float64Array")
          .new_(emscripten::typed_memory_view(numbers.size(), numbers.data()));
    };
    val result = val::object();
    result.set("indices", copied(indices));
    result.set("values", copied(values));
    result.set("step", step);
    if (text) result.set("csv", csv);
    return result;
  } catch (const FaceError &failure) {
    return Refusal(failure);
  }
}

}  // namespace

EMSCRIPTEN_BINDINGS(perfektgas) {
  emscripten::function("evaluate", &Evaluate);
  emscripten::function("check", &Check);
  emscripten::function("estimate", &Estimate);
  emscripten::function("particles", &Particles);
}
