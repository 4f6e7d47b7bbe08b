/*
 * Carries calls from a face to the engine and turns results and failures back into the face's own
 * types. Most calls that can be refused run inside Through, which rethrows the engine's exceptions
 * as FaceError or FaceStopped. FaceRun keeps a single run's state between Ensemble and Push.
 * FaceStudy plans a study in its constructor, then Run sends each row first to the picture, then
 * through the summary's groups to the caller. FaceTable and the particle functions convert their
 * arguments and pass them on to the engine.
 */
#include "study/face.h"

#include <optional>
#include <string_view>
#include <utility>

#include "engine/failure.h"
#include "engine/memory_check.h"
#include "engine/run.h"
#include "picture/plot.h"
#include "platform/memory.h"
#include "platform/thread.h"
#include "study/particles.h"
#include "study/quote.h"
#include "study/single_run.h"
#include "study/study.h"
#include "study/study_memory.h"
#include "study/study_picture.h"
#include "study/study_values.h"
#include "study/table.h"
#include "study/value_text.h"

static_assert(kFaceMostThreads == kMostThreads, "the door's limit is the engine's");
// Through casts an engine status straight to FaceStatus, so these values must stay equal or a face
// would report the wrong exit status.
static_assert(static_cast<int>(FaceStatus::kBadInput) == kBadInput &&
                  static_cast<int>(FaceStatus::kNoMemory) == kNoMemory &&
                  static_cast<int>(FaceStatus::kNoOutput) == kNoOutput,
              "the door's statuses are the engine's");
static_assert(std::string_view(kFaceOutOfMemory) == kOutOfMemory,
              "the door's words for memory running out are the engine's");

namespace {

// The door's refusals from the engine's: every call through the door goes
// through here, so that a face sees only the door's types. What the face's
// own callbacks throw passes as it is.
template <class Work>
auto Through(Work work) -> decltype(work()) {
  try {
    return work();
  } catch (const Refused &refused) {
    // The final true marks a refused value, which the face may ask for again; an ordinary Failure
    // below is passed on without it.
    throw FaceError(static_cast<FaceStatus>(refused.status()), refused.what(), refused.usage(),
                    true);
  } catch (const Failure &failure) {
    throw FaceError(static_cast<FaceStatus>(failure.status()), failure.what(), failure.usage());
  } catch (const Stopped &) {
    throw FaceStopped();
  }
}

// These two copy component by component, so that the engine's Vektor stays out of the face's
// types.
FacePoint PointOf(const Vektor &vektor) { return {vektor.x, vektor.y, vektor.z}; }
Vektor VektorOf(const FacePoint &point) { return {point.x, point.y, point.z}; }

}  // namespace

// --- The process ----------------------------------------------------------

void StartProcess() {
  ShareAllocatorArenaUnderAddressLimit();
  ReserveForFailure();
}

bool RunOnThreadOfStack(void (*body)(void *), void *argument, std::size_t stack) {
  return RunOnThread(body, argument, stack);
}

// --- Values ---------------------------------------------------------------

std::int32_t FaceCount(const std::string &token) {
  return Through([&] { return CountFrom(token); });
}

double FaceExtent(const std::string &token, const char *which) {
  return Through([&] { return ExtentFrom(token, which); });
}

std::uint32_t FaceSeed(const std::string &text) {
  return Through([&] { return SeedFrom(text); });
}

bool IsListText(const std::string &text) { return IsList(text); }

bool HasList(const ValueTexts &texts) {
  return IsList(texts.count) || IsList(texts.a) || IsList(texts.b) || IsList(texts.c) ||
         IsList(texts.seed);
}

// Hands back the message instead of throwing, so a form can test one field by itself. A field
// other than count, a, b or seed is checked as the third extent.
std::string FieldRefusal(const std::string &field, const std::string &text) {
  try {
    const char *which = field == "a" ? "first" : field == "b" ? "second" : "third";
    const bool count = field == "count";
    const bool seed = field == "seed";
    // An empty seed stands for the unseeded gas, so it is taken here before the seed's check could
    // see it.
    if (seed && text.empty()) return "";
    ValueKind kind = count ? CountKind() : seed ? SeedKind() : ExtentKind(which);
    // A single value goes straight to its kind's check; only a text with list or range syntax is
    // built into a ValueList.
    if (!IsList(text)) {
      (void)kind.check(text);
      return "";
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

// The match is exact, so "Linux" is refused. It throws FaceError itself and therefore needs no
// Through.
FaceGenerator GeneratorNamed(const std::string &name) {
  if (name == "linux") return FaceGenerator::kLinux;
  if (name == "windows") return FaceGenerator::kWindows;
  throw FaceError(FaceStatus::kBadInput,
                  R"(the generator must be "linux" or "windows", got ")" + name + "\"");
}

std::string QuoteText(const std::string &token) { return Quote(token); }

std::size_t CharacterBytes(const std::string &text, std::size_t at) {
  return CharacterAt(text, at);
}

// --- A single run ---------------------------------------------------------

struct FaceRun::Held {
  // Empty for the unseeded gas, which is not the same as holding a seed of 1.
  std::optional<std::uint32_t> seed;
  Controls controls;
  // Stays 0 in a run built from a seed alone, until Ensemble(count) sets it.
  std::int32_t count = 0;
  fast::Vessel vessel{};
  // Empty until Ensemble builds it; Push and SlowedNote dereference it without a check.
  std::optional<SingleRun> run;
  // What the last completed Ensemble returned, kept because SingleRow needs it beside the result
  // of each push.
  fast::Ensembled after{};
};

FaceRun::FaceRun(const ValueTexts &texts, const FaceControls &controls)
    : held_(std::make_unique<Held>()) {
  const SingleValues values = Through([&] { return SingleValuesOf(texts); });
  held_->seed = values.seed;
  held_->count = values.count;
  held_->vessel = values.vessel;
  held_->controls = ControlsOf(controls);
}

// Leaves the count and vessel at their defaults, so the caller goes on with Ensemble(count) and
// Push(first, second, third) rather than the forms without arguments.
FaceRun::FaceRun(const std::string &seed, const FaceControls &controls)
    : held_(std::make_unique<Held>()) {
  held_->seed = Through([&] { return CheckedSeed(seed); });
  held_->controls = ControlsOf(controls);
}

// Defaulted here and not in the header because unique_ptr can delete Held only where its
// definition is known.
FaceRun::~FaceRun() = default;

std::int32_t FaceRun::Count() const { return held_->count; }

void FaceRun::Ensemble() {
  Through([&] {
    // emplace destroys an earlier run before building the new one. If the construction throws, run
    // is left empty, so Push may follow only an Ensemble that returned.
    held_->run.emplace(held_->count, held_->seed, held_->controls);
    held_->after = held_->run->Ensemble();
  });
}

void FaceRun::Ensemble(std::int32_t count) {
  // Stored before the work starts, so Count() gives the new count even when the ensemble throws.
  held_->count = count;
  Ensemble();
}

std::optional<std::string> FaceRun::SlowedNote() const {
  const std::optional<Slowed> &slowed = held_->run->SlowedBy();
  // The leading :: reaches the free function; without it the member of the same name would hide
  // it.
  return slowed ? std::optional<std::string>(::SlowedNote(*slowed)) : std::nullopt;
}

Row FaceRun::Push() { return Push(held_->vessel.a, held_->vessel.b, held_->vessel.c); }

// The extents given are used for this row only and are not stored, so a later Push() still takes
// the vessel of the texts.
Row FaceRun::Push(double first, double second, double third) {
  return Through([&] {
    const fast::Vessel vessel{first, second, third};
    return SingleRow(held_->seed, held_->count, vessel, held_->after, held_->run->Push(vessel));
  });
}

Row RunSingle(const ValueTexts &texts, const FaceControls &controls) {
  FaceRun run(texts, controls);
  run.Ensemble();
  return run.Push();
}

// --- A study --------------------------------------------------------------

struct FaceStudy::Held {
  Study study;
  Controls controls;
  bool summary = false;
  bool table = false;  // the runs as a table even where they are one
  // Tells a seed that was given from the default, since the planned seeds hold 1 even when none
  // was asked for.
  bool seeded = false;
  std::optional<StudyPicture> picture;
  // At most one of picture, picture_note and too_large is filled: the note when the picture could
  // not be built, too_large when it was given up for its size.
  std::string picture_note;
  std::string too_large;
};

FaceStudy::FaceStudy(const FaceRequest &request) : held_(std::make_unique<Held>()) {
  Held &held = *held_;
  held.controls = ControlsOf(request.controls);
  held.summary = request.summary;
  held.table = request.summary || request.state || request.format.has_value();
  held.seeded = !request.values.seed.empty();
  Through([&] {
    // Plans the study with or without the picture; the title's length counts only when there is a
    // picture to carry it.
    const auto plan = [&](bool picture) {
      return PlanStudy(request.values, held.controls, picture, picture ? request.title.size() : 0,
                       request.state, request.besides);
    };
    if (!request.picture) {
      held.study = plan(false);
      return;
    }
    // With no limit set the picture is a firm demand, so a failure to plan or build it leaves the
    // constructor as a FaceError.
    if (request.picture_at_most == 0) {
      held.study = plan(true);
      held.picture.emplace(held.study, request.title, request.asked_by);
      return;
    }
    // The face lets the picture go where it would not fit or cannot be
    // drawn: the study runs all the same, and says why it has none.
    held.study = plan(false);
    // The size estimate needs only how many values each list holds and the title's length, both
    // known before any run.
    StudyShape shape;
    shape.counts = held.study.counts.size();
    shape.a = held.study.a.size();
    shape.b = held.study.b.size();
    shape.c = held.study.c.size();
    shape.seeds = held.study.seeds.size();
    shape.title = request.title.size();
    // A picture of exactly the limit still passes: with a limit of 1000000 bytes, 1000000 goes on
    // to the second plan and 1000001 is let go.
    if (const std::uint64_t bytes = PlotBytesAtMost(PictureSize(shape));
        bytes > request.picture_at_most) {
      held.too_large = "a picture of " + std::to_string(held.study.Runs()) + " runs holds up to " +
                       ReadableSize(bytes) + " at its peak, more than the page gives one (" +
                       ReadableSize(request.picture_at_most) +
                       "); the command line draws it: " + request.title;
      return;
    }
    try {
      // If this plan throws, the assignment never happens and held.study remains the plan made
      // without the picture, ready to run.
      held.study = plan(true);
    } catch (const Failure &failure) {
      // Only a shortage of memory lets the picture go; another failure is thrown on to Through and
      // ends the construction.
      if (failure.status() != kNoMemory) throw;
      held.too_large = std::string("with it, ") + failure.what();
      return;
    }
    try {
      // A constructor that throws inside emplace leaves the optional empty, so HasPicture() is
      // false and the study still runs, under the plan that counted the picture.
      held.picture.emplace(held.study, request.title, request.asked_by);
    } catch (const Failure &failure) {
      held.picture_note = failure.what();
    }
  });
}

FaceStudy::~FaceStudy() = default;
// The move takes held_ and leaves the source null, so a moved-from study may only be assigned to
// or destroyed.
FaceStudy::FaceStudy(FaceStudy &&) noexcept = default;
FaceStudy &FaceStudy::operator=(FaceStudy &&) noexcept = default;

const std::vector<std::int32_t> &FaceStudy::Counts() const { return held_->study.counts; }
const std::vector<double> &FaceStudy::A() const { return held_->study.a; }
const std::vector<double> &FaceStudy::B() const { return held_->study.b; }
const std::vector<double> &FaceStudy::C() const { return held_->study.c; }
const std::vector<std::uint32_t> &FaceStudy::Seeds() const { return held_->study.seeds; }
std::uint64_t FaceStudy::Runs() const { return held_->study.Runs(); }

std::optional<ValueTexts> FaceStudy::SingleRun() const {
  const Study &study = held_->study;
  if (study.Runs() != 1 || held_->table) return std::nullopt;
  // The seed is given only if it was asked for; otherwise the planned seed 1 would turn an
  // unseeded run into one with --seed=1. A lone seed of 7 comes back as "7".
  return ValueTexts{study.texts[0], study.texts[1], study.texts[2], study.texts[3],
                    held_->seeded ? std::to_string(study.seeds.front()) : std::string()};
}

std::optional<std::string> FaceStudy::SlowedNote() const {
  const std::optional<Slowed> &slowed = held_->study.budget.slowed;
  return slowed ? std::optional<std::string>(::SlowedNote(*slowed)) : std::nullopt;
}

namespace {

// The runs of `study` under `controls`, each row to `picture`, where there
// is one, and to each(row, group), with its group where `summary`.
void RunRows(const Study &study, const Controls &controls, std::optional<StudyPicture> &picture,
             bool summary, const std::function<void(const Row &, const GroupRow *)> &each) {
  // Made anew for each call, so a study stopped in the middle of a group leaves no partial group
  // behind for the next Run.
  FaceGroups groups(study.seeds.size());
  Through([&] {
    RunStudy(study, controls, [&](const Row &row) {
      if (picture) picture->Add(row);
      // The groups see rows only with the summary; otherwise each caller gets a null group.
      each(row, summary ? groups.Add(row) : nullptr);
    });
  });
}

}  // namespace

// The picture outlives the call, so a second Run hands its rows to the same picture again.
void FaceStudy::Run(const std::function<void(const Row &, const GroupRow *)> &each) {
  RunRows(held_->study, held_->controls, held_->picture, held_->summary, each);
}

void FaceStudy::Run(const FaceControls &controls,
                    const std::function<void(const Row &, const GroupRow *)> &each) {
  // A local copy: the controls given apply to this call alone, and held_->controls stays as
  // planned.
  Controls asked = ControlsOf(controls);
  // The generator is the plan's: the study was budgeted for its draws.
  asked.generator = held_->controls.generator;
  RunRows(held_->study, asked, held_->picture, held_->summary, each);
}

bool FaceStudy::HasPicture() const { return held_->picture.has_value(); }
const std::string &FaceStudy::PictureNote() const { return held_->picture_note; }
const std::string &FaceStudy::PictureTooLarge() const { return held_->too_large; }
void FaceStudy::Draw(const Row &row) { held_->picture->Add(row); }
std::string FaceStudy::Svg() const {
  return Through([&] { return held_->picture->Svg(); });
}

FaceGroups::FaceGroups(const FaceStudy &study) : FaceGroups(study.Seeds().size()) {}

FaceGroups::FaceGroups(std::size_t seeds) : seeds_(seeds) {}

const GroupRow *FaceGroups::Add(const Row &row) {
  // A full group is cleared on the next call, not on return, so the pointer handed out stays valid
  // until then. With two seeds, the first row makes runs 1 and gives null, the second makes it 2
  // and gives the group, and the third starts again from 0. Only runs is reset, so Gather has to
  // start a fresh group when it finds 0.
  if (group_.runs == seeds_) group_.runs = 0;
  // A study without the state has its start values here: gathered all the
  // same, and shown only where asked for.
  Gather(group_, row);
  return group_.runs == seeds_ ? &group_ : nullptr;
}

// --- Tables ---------------------------------------------------------------

struct FaceTable::Held {
  Table table;
};

FaceTable::FaceTable(Format format, bool precise, bool summary, bool state)
    : held_(std::make_unique<Held>(Held{Table(format, precise, summary, state)})),
      summary_(summary) {}

FaceTable::~FaceTable() = default;

std::string FaceTable::Header() const { return held_->table.Header(); }
std::string FaceTable::Line(const Row &row) const { return held_->table.Line(row); }
std::string FaceTable::Line(const GroupRow &group) const { return held_->table.Line(group); }

// With the summary a row's own line is never written: for three seeds the first two rows give
// empty strings and the third gives the group's line.
std::string FaceTable::LineOf(const Row &row, const GroupRow *group) const {
  if (!summary_) return Line(row);
  return group != nullptr ? Line(*group) : std::string();
}

std::string FaceTable::ParticleHeader() const { return held_->table.ParticleHeader(); }

std::string FaceTable::Line(std::uint64_t index, const FaceParticle &particle) const {
  // The members are filled by position, in the order r1, v1, v2, r2; swapping two would still
  // compile and silently exchange columns.
  return held_->table.Line(index, fast::Particle{VektorOf(particle.r1), VektorOf(particle.v1),
                                                 VektorOf(particle.v2), VektorOf(particle.r2)});
}

// --- Particles ------------------------------------------------------------

void EachParticleOf(const std::string &count, const std::string &indices, const std::string &seed,
                    const FaceControls &controls,
                    const std::function<void(std::uint64_t, const FaceParticle &)> &each) {
  Through([&] {
    // The ParticleTexts argument selects the engine's overload of the same name, so this is no
    // recursion.
    EachParticleOf(ParticleTexts{count, indices, seed}, ControlsOf(controls),
                   [&](std::uint64_t index, const fast::Particle &particle) {
                     each(index, FaceParticle{PointOf(particle.r1), PointOf(particle.v1),
                                              PointOf(particle.v2), PointOf(particle.r2)});
                   });
  });
}

ParticlesAsked AskParticles(const std::string &count, const std::string &indices,
                            const std::string &seed, const std::string &asked_by) {
  return Through([&] { return ParticlesOf(ParticleTexts{count, indices, seed}, asked_by); });
}

// The seed is the second argument here but the third in the overload above; both are strings, so a
// mix-up of count and seed would compile.
ParticlesAsked AskParticles(const std::string &count, const std::string &seed,
                            const std::int64_t *indices, std::size_t size,
                            const std::string &asked_by) {
  return Through([&] { return ParticlesOf(count, seed, indices, size, asked_by); });
}

void EachParticleAt(const ParticlesAsked &asked, const FaceControls &controls,
                    const std::function<void(std::size_t, const FaceParticle &)> &each) {
  Through([&] {
    EachParticleAt(asked, ControlsOf(controls),
                   [&](std::size_t row, const fast::Particle &particle) {
                     // row is a place in asked.indices, not a particle's index: for indices 9 and
                     // 1, particle 1 comes first with row 1, then particle 9 with row 0.
                     each(row, FaceParticle{PointOf(particle.r1), PointOf(particle.v1),
                                            PointOf(particle.v2), PointOf(particle.r2)});
                   });
  });
}

// --- The picture's title --------------------------------------------------

std::string PictureTitle(const std::vector<std::string> &arguments) {
  std::string line = "perfektgas";
  for (const std::string &argument : arguments) {
    // The space goes before each argument, so an empty list gives the bare program name with
    // nothing trailing.
    line += ' ';
    line += ShowWhole(argument);
  }
  return line;
}

std::string PictureTitle(const ValueTexts &texts) {
  std::vector<std::string> arguments;
  if (!texts.seed.empty()) arguments.push_back("--seed=" + texts.seed);
  // The "--" ends the options, so a value such as -1 is not read as one. Seed 7, count 5 and
  // extents 1, 2, 3 give: perfektgas --seed=7 --plot=perfektgas.svg -- 5 1 2 3.
  arguments.insert(arguments.end(),
                   {"--plot=perfektgas.svg", "--", texts.count, texts.a, texts.b, texts.c});
  return PictureTitle(arguments);
}
