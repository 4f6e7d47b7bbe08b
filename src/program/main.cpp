// perfektgas: an ideal gas in a box-shaped vessel, simulated for one run.
//
// The dialogue asks for a particle count, runs the ensemble, asks for the
// vessel's three extents and reports pressure, temperature and the number of
// strokes; given the four values as arguments, the program runs with those
// and prints only the report. It reads and writes; the gas model computes.
#include "program/main.h"

#include <iostream>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/input.h"
#include "console/output.h"
#include "console/picture_file.h"
#include "console/progress_display.h"
#include "console/study_output.h"
#include "program/options.h"
#include "study/face.h"

namespace {

// Asks with `prompt` for the values `read` reads from standard input. When
// `again`, a value not accepted gets its message and the same prompt
// again: the rest of its line is dropped, and all of the prompt's values
// are read anew. Any other failure, such as the end of input, ends the run.
template <class Read>
void Ask(const char *prompt, bool again, Read read) {
  for (;;) {
    WriteWhole(prompt, "prompt");
    try {
      read();
      return;
    } catch (const FaceError &refused) {
      if (!again || !refused.again()) throw;
      std::cerr << "perfektgas: " << MessageOf(refused) << std::endl;
      DropRestOfLine(std::cin);
    }
  }
}

// Shows the progress of the work in its scope, and erases it however the
// scope is left.
struct ShowingProgress {
  explicit ShowingProgress(std::int32_t count) { StartProgress(count); }
  ~ShowingProgress() { EndProgress(); }
  ShowingProgress(const ShowingProgress &) = delete;
  ShowingProgress &operator=(const ShowingProgress &) = delete;
};

// The ensemble of `count` particles (the run's own where none is given),
// with its progress shown, and then the note of a run slowed to fit.
void RunEnsemble(FaceRun &run, std::optional<std::int32_t> count = std::nullopt) {
  {
    const ShowingProgress showing(count.value_or(run.Count()));
    if (count) {
      run.Ensemble(*count);
    } else {
      run.Ensemble();
    }
  }
  SaySlowed(run.SlowedNote());
}

// The run in its vessel, with its progress shown, and its report.
template <class Push>
void Report(FaceRun &run, bool precise, Push push) {
  Row row;
  {
    // The fast evaluation does its heavy work here, after the vessel is known.
    const ShowingProgress showing(run.Count());
    row = push();
  }
  // The three lines go out as one block, so that the report is found
  // whole or, where the system took only part of it, said to be cut.
  WriteWhole(ReportLines(row, precise), "report");
}

// The run of the dialogue. Someone typing at a terminal gets another
// chance at a value mistyped; input from anywhere else ends at the first.
// The seed and the vector path are checked before the first prompt, as
// before any value.
void Dialogue(FaceRun &run, const Options &options) {
  const bool again = InputIsTerminal();
  UseCheckedInput();
  std::int32_t count = 0;
  Ask("Input count of particles in vessel: \n", again, [&] { count = ReadCount(std::cin); });
  RunEnsemble(run, count);
  double a = 0;
  double b = 0;
  double c = 0;
  Ask("Input size of vessel: \n", again, [&] {
    a = ReadExtent(std::cin, "first");
    b = ReadExtent(std::cin, "second");
    c = ReadExtent(std::cin, "third");
  });
  Report(run, options.precise, [&] { return run.Push(a, b, c); });
}

// The run of the four values given as arguments, all checked by the door
// before it starts.
void RunWithArguments(FaceRun &run, const Options &options) {
  RunEnsemble(run);
  Report(run, options.precise, [&] { return run.Push(); });
}

// --seed's single value as the door takes it: empty for the unseeded gas.
std::string SeedText(const Options &options) {
  return options.seed ? std::to_string(*options.seed) : std::string();
}

// Says what went wrong and gives the status to end with; after the
// dialogue, the console may be kept open to show it.
int Fail(const char *message, FaceStatus status, bool dialogue) {
  std::cerr << "perfektgas: " << message << std::endl;
  if (dialogue) PauseAfterError();
  return static_cast<int>(status);
}

}  // namespace

int Main(int argc, char *argv[]) {
  Options options;
  std::optional<FaceStudy> study;
  std::optional<FaceRun> run;
  std::optional<PictureFile> picture_file;
  try {
    StartProcess();
    options = ReadArguments(argc, argv);
    if (options.request != Request::kRun) {
      const bool help = options.request == Request::kHelp;
      WriteWhole(help ? Usage() : VersionText(), help ? "help text" : "version text");
      return 0;
    }
    std::optional<ValueTexts> single;
    if (IsStudy(options)) {
      const std::string title = options.plot
                                    ? PictureTitle(std::vector<std::string>(argv + 1, argv + argc))
                                    : std::string();
      study.emplace(StudyRequestOf(options, title));
      // Its file checked before any run: a study that cannot be drawn or
      // written is not run.
      if (options.plot) picture_file.emplace(*options.plot);
      // Lists of one value each: the single run of those values.
      single = study->SingleRun();
      if (single) study.reset();
    } else if (!options.particles && !options.values.empty()) {
      single = ValueTextsOf(options);
    }
    // A single run's values all checked before it starts; the dialogue's
    // seed and vector path before its first prompt, as before any value.
    if (single) {
      run.emplace(*single, ConsoleControls());
    } else if (options.values.empty()) {
      run.emplace(SeedText(options), ConsoleControls());
    }
  } catch (const FaceError &failure) {
    return Fail(MessageOf(failure).c_str(), failure.status(), false);
  } catch (const std::bad_alloc &) {
    return Fail(kFaceOutOfMemory, FaceStatus::kNoMemory, false);
  }
  const bool dialogue = options.values.empty();
  try {
    // Leaving a run by any path gives the arrays back, before the message
    // or the closing pause.
    if (dialogue) {
      Dialogue(*run, options);
    } else if (options.particles) {
      const FaceTable table(options.format.value_or(Format::kTable), options.precise, false);
      WriteParticles(options.values[0], *options.particles, SeedText(options), table);
    } else if (study) {
      const FaceTable table(options.format.value_or(Format::kTable), options.precise,
                            options.summary, options.state);
      SaySlowed(study->SlowedNote());
      WriteStudy(*study, table);
      // After the last row, with the progress line erased.
      if (picture_file) picture_file->Commit(study->Svg());
    } else {
      RunWithArguments(*run, options);
    }
  } catch (const FaceError &failure) {
    return Fail(MessageOf(failure).c_str(), failure.status(), dialogue);
  } catch (const std::bad_alloc &) {
    // Memory ran out elsewhere than in the arrays; writing the message
    // takes none.
    return Fail(kFaceOutOfMemory, FaceStatus::kNoMemory, dialogue);
  }
  if (dialogue) ClosingPause();
  return 0;
}

int FailOutOfMemory() { return Fail(kFaceOutOfMemory, FaceStatus::kNoMemory, false); }
