// The door: the whole interface of the engine to a face of the program (the
// console program, the web page, the Python module). Values go in as the
// command line's texts and are checked with its messages, in its order;
// rows come out as plain values, with the report, the table's lines in each
// format, the summary's groups, the picture and a gas's particles. Its own
// small types are in face_types.h, the schema of a row's and a group's
// columns in columns.h; it includes nothing else of the
// program's, and the build lets a face include nothing else (see
// cmake/layers.cmake).
//
// Refusals throw a FaceError: its status() the console's exit status, its
// what() the console's message without the program's name and, for a usage
// error (usage()), without its pointer to --help. Each call checks
// PERFEKTGAS_SIMD before its values, so that a run asked to measure a
// vector path never measures another. Everything here may be called again,
// from any thread; runs by the model, which a fast evaluation almost always
// spares, take turns.
#ifndef PERFEKTGAS_STUDY_FACE_H
#define PERFEKTGAS_STUDY_FACE_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "study/columns.h"
#include "study/face_types.h"

// --- The process ----------------------------------------------------------

// Before any thread of a face's process, once: under an address-space
// limit, threads share the allocator's arena rather than take 64 MiB of it
// each; and memory is held back so that running out of it later is said
// (kFaceOutOfMemory, kNoMemory) rather than ends the process unsaid.
void StartProcess();

// Runs body(argument) on a new thread of `stack` bytes and waits for its
// end; false, having run nothing, where no such thread can be had.
bool RunOnThreadOfStack(void (*body)(void *), void *argument, std::size_t stack);

// --- Values ---------------------------------------------------------------

// Each checked as the command line and the dialogue check it; a value
// refused is a FaceError with kBadInput and again(). The particle count:
// a whole number from 0 to 2147483647.
std::int32_t FaceCount(const std::string &token);
// A vessel extent, a finite double; `which` names it ("first", "second",
// "third").
double FaceExtent(const std::string &token, const char *which);
// A seed as --seed S takes it: decimal digits only, from 0 to 4294967295.
std::uint32_t FaceSeed(const std::string &text);
// Whether `text` is a list or a range of a study (holds a ',' or "..").
bool IsListText(const std::string &text);
// Whether any of the values is a list or a range.
bool HasList(const ValueTexts &texts);
// The message for one field's text alone, "" when it is taken: `field` is
// count, a, b, c or seed, each a value, a list or a range.
std::string FieldRefusal(const std::string &field, const std::string &text);
// The generator a face names "linux" or "windows"; anything else is a
// FaceError with kBadInput naming both.
FaceGenerator GeneratorNamed(const std::string &name);

// A token as a message quotes it, and the bytes of the character at `at`
// (see study/quote.h).
std::string QuoteText(const std::string &token);
std::size_t CharacterBytes(const std::string &text, std::size_t at);

// --- A single run ---------------------------------------------------------

// A single run in two steps, as the dialogue asks for it: the ensemble once
// its count is known, then the vessel. The model's arrays, when it runs,
// are given back however the run ends.
class FaceRun {
 public:
  // The run of `texts`: the seed, PERFEKTGAS_SIMD, COUNT, A, B and C
  // checked in that order, before anything runs.
  FaceRun(const ValueTexts &texts, const FaceControls &controls);
  // The dialogue's: the seed (empty: the unseeded gas) and PERFEKTGAS_SIMD
  // checked; the count and the vessel come with the steps.
  FaceRun(const std::string &seed, const FaceControls &controls);
  ~FaceRun();
  FaceRun(const FaceRun &) = delete;
  FaceRun &operator=(const FaceRun &) = delete;

  // The count: of the texts, or the dialogue's once given.
  [[nodiscard]] std::int32_t Count() const;
  // Draws and moves the gas of the texts' count, or of `count`. A FaceError
  // with kNoMemory where the model has to run and its arrays do not fit;
  // FaceStopped when the progress says so.
  void Ensemble();
  void Ensemble(std::int32_t count);
  // After Ensemble: when the run took fewer threads than the processors to
  // fit in a limit, the note that says so (for a person waiting).
  [[nodiscard]] std::optional<std::string> SlowedNote() const;
  // After Ensemble: the run in the texts' vessel, or in a, b, c; its row
  // holds seed 1 for the unseeded gas, and its run's state.
  Row Push();
  Row Push(double first, double second, double third);

 private:
  struct Held;
  std::unique_ptr<Held> held_;
};

// The single run of `texts`, as FaceRun runs it in one go.
Row RunSingle(const ValueTexts &texts, const FaceControls &controls);

// The report of a single run: "Pressure: P", "Temperature: T" and "The
// number of strokes of the gas particles: N", each with its line break;
// the doubles in six significant digits, or, when `precise`, in the
// shortest form that reads back to the very same double; a NaN or an
// infinity as the default output writes it on this platform.
std::string ReportLines(const Row &row, bool precise);

// What the wall guard held the run state's ri against: each extent of
// `row` (a, b, c) times the guard's fraction, as the model forms them.
// The guard held when ri lay below all three.
std::array<double, 3> WallGuardBounds(const Row &row);

// --- A study --------------------------------------------------------------

// What a face asks of a study beside its values.
struct FaceRequest {
  ValueTexts values;
  FaceControls controls;
  bool summary = false;  // a group's row per group of runs that differ only in the seed
  bool state = false;    // every row with its run's state
  // A format asked for: the runs as a table even where the lists give one
  // value each.
  std::optional<Format> format;
  // Every run's point kept for a picture titled `title`; a picture that
  // cannot be drawn is refused before any run, its message naming it as
  // the face's user asked for it (`asked_by`: "--plot", "picture()").
  bool picture = false;
  std::string title;
  std::string asked_by = "--plot";
  // Only where the picture fits in this many bytes at its peak (0: any),
  // and where it can be drawn at all: otherwise the study runs without it,
  // PictureTooLarge() or PictureNote() saying why (the page's choice).
  std::uint64_t picture_at_most = 0;
  // Bytes the face holds for the study at most besides, counted in its peak.
  std::uint64_t besides = 0;
};

class FaceStudy {
 public:
  // Every value read and checked before anything runs, each as the command
  // line checks it, in its order: a single seed refused, PERFEKTGAS_SIMD, a
  // list or range of a form not accepted, a value refused, more than
  // 1000000 runs (FaceError, kBadInput); then a study whose peak does not
  // fit in what the process has left even on one thread (kNoMemory); then
  // the picture, when asked.
  explicit FaceStudy(const FaceRequest &request);
  ~FaceStudy();
  FaceStudy(FaceStudy &&other) noexcept;
  FaceStudy &operator=(FaceStudy &&other) noexcept;

  // The values of COUNT, A, B, C and the seeds, each in the order given;
  // without a seed the one seed 1, whose gas the unseeded run draws.
  [[nodiscard]] const std::vector<std::int32_t> &Counts() const;
  [[nodiscard]] const std::vector<double> &A() const;
  [[nodiscard]] const std::vector<double> &B() const;
  [[nodiscard]] const std::vector<double> &C() const;
  [[nodiscard]] const std::vector<std::uint32_t> &Seeds() const;
  [[nodiscard]] std::uint64_t Runs() const;

  // Lists of one value each, without a summary, the state or a format:
  // the texts of that single run, which a face runs as one with its report.
  [[nodiscard]] std::optional<ValueTexts> SingleRun() const;

  // When the study runs on fewer threads than the processors to fit in a
  // limit, the note that says so.
  [[nodiscard]] std::optional<std::string> SlowedNote() const;

  // Runs every combination, count outermost, then A, B, C, the seed
  // innermost, and hands each row to each(row, group) as soon as its run and
  // every one before it are done; with the summary, `group` is the group
  // the row completes (else null). Each row goes to the picture too. With
  // controls.progress, the runs and `each` run on a thread of the pool
  // while the calling thread tells the progress ("Running"), and a false
  // from it throws FaceStopped. An exception from `each` ends the study
  // and is thrown on. The controls are the plan's (the request's).
  void Run(const std::function<void(const Row &row, const GroupRow *group)> &each);
  void Run(const FaceControls &controls,
           const std::function<void(const Row &row, const GroupRow *group)> &each);

  // Whether the study has a picture, and why not where it was asked and
  // the face let it go (picture_at_most): what the picture cannot show,
  // or that it would not fit.
  [[nodiscard]] bool HasPicture() const;
  [[nodiscard]] const std::string &PictureNote() const;
  [[nodiscard]] const std::string &PictureTooLarge() const;
  // Needs HasPicture. Keeps what the picture draws of one run (Run does it
  // for its own rows).
  void Draw(const Row &row);
  // Needs HasPicture. The SVG document of every run drawn.
  [[nodiscard]] std::string Svg() const;

 private:
  struct Held;
  std::unique_ptr<Held> held_;
};

// The groups of a summary: the runs of a study that differ only in the
// seed, which the study hands over one after another.
class FaceGroups {
 public:
  explicit FaceGroups(const FaceStudy &study);
  // Of a study of `seeds` seeds (at least 1).
  explicit FaceGroups(std::size_t seeds);
  // Takes the next row; after the last seed's row of its group, returns
  // that group (valid until the next call), else null.
  const GroupRow *Add(const Row &row);

 private:
  std::size_t seeds_;  // rows of a group
  GroupRow group_;     // so far: group_.runs of its rows
};

// --- Tables ---------------------------------------------------------------

// How a study writes its runs, its summary and a gas's particles: an
// aligned table, CSV or JSON Lines, one line per run or per group, each
// whole. The doubles in a table in six significant digits, or with
// `precise` in the shortest form that reads back to the same double; in CSV
// and JSON always the shortest form. With `state`, the run state's columns.
class FaceTable {
 public:
  FaceTable(Format format, bool precise, bool summary, bool state = false);
  ~FaceTable();
  FaceTable(const FaceTable &) = delete;
  FaceTable &operator=(const FaceTable &) = delete;

  // The header line, with its line break; empty for JSON Lines.
  [[nodiscard]] std::string Header() const;
  // A line with its line break.
  [[nodiscard]] std::string Line(const Row &row) const;
  [[nodiscard]] std::string Line(const GroupRow &group) const;
  // What a study's row writes: its line, or with the summary the line of
  // the group it completes; empty where it completes none.
  [[nodiscard]] std::string LineOf(const Row &row, const GroupRow *group) const;

  // A gas's particles, a line each: the index, then r1, v1, v2 and r2,
  // each by its components (r1_x, r1_y, r1_z, v1_x, ...).
  [[nodiscard]] std::string ParticleHeader() const;
  [[nodiscard]] std::string Line(std::uint64_t index, const FaceParticle &particle) const;

 private:
  struct Held;
  std::unique_ptr<Held> held_;
  bool summary_;
};

// --- Particles ------------------------------------------------------------

// COUNT, --particles' indices (a list or a range as a study's values are:
// `5`, `0..9`, `1,7,9`) and --seed's value (empty: the unseeded gas). The
// seed, PERFEKTGAS_SIMD, the count and the indices are checked, in that
// order, then each particle is handed to each(index, particle) in the order
// of the indices: the values of the model's arrays at any count, without
// the arrays. Refused: an index that is no whole number from 0 to
// 2147483646 or not below the count, more than 1000000 indices, or a
// rand() the program does not reproduce.
void EachParticleOf(const std::string &count, const std::string &indices, const std::string &seed,
                    const FaceControls &controls,
                    const std::function<void(std::uint64_t, const FaceParticle &)> &each);

// The particles asked for (ParticlesAsked, face_types.h): the texts
// checked as EachParticleOf checks them, with its refusals;
// before them all, a list or range of seeds refused as the command line
// refuses one beside --particles, naming the caller `asked_by` there
// (`option "--particles"` on the command line).
ParticlesAsked AskParticles(const std::string &count, const std::string &indices,
                            const std::string &seed, const std::string &asked_by);
// The same for indices a face holds as numbers, `size` of them at
// `indices`: each checked as a text of it would be, then their number,
// then each against the count, with the same refusals.
ParticlesAsked AskParticles(const std::string &count, const std::string &seed,
                            const std::int64_t *indices, std::size_t size,
                            const std::string &asked_by);
// Each particle asked for handed to each(row, particle), `row` its place
// among asked.indices, in ascending order of the indices rather than in
// theirs, so that indices in any order, repeated or a few apart, cost one
// jump of the generator for each stretch of them, not one each.
void EachParticleAt(const ParticlesAsked &asked, const FaceControls &controls,
                    const std::function<void(std::size_t, const FaceParticle &)> &each);

// --- The picture's title --------------------------------------------------

// A command line as a picture's title: the program's name and `arguments`
// after it, joined by spaces, each shown as a message shows it: a control
// or a direction mark, which would turn the title around in a browser, as
// \xHH.
std::string PictureTitle(const std::vector<std::string> &arguments);

// The command line whose --plot draws the picture of `texts`: what a face
// without a command line titles it.
std::string PictureTitle(const ValueTexts &texts);

#endif
