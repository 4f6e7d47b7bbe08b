// perfektgas: an ideal gas in a box-shaped vessel, simulated for one run.
//
// The dialogue asks for a particle count, runs the ensemble, asks for the
// vessel's three extents and reports pressure, temperature and the number of
// strokes; given the four values as arguments, the program runs with those
// and prints only the report. It reads and writes; the gas model computes.
#include <iostream>
#include <new>
#include <optional>
#include <string>
#include <vector>

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

#include "console/console.h"
#include "console/input.h"
#include "console/output.h"
#include "console/picture_file.h"
#include "console/progress_display.h"
#include "console/study_output.h"
#include "engine/failure.h"
#include "engine/memory_check.h"
#include "engine/run.h"
#include "program/options.h"
#include "study/face.h"
#include "study/value_text.h"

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
    } catch (const Refused &refused) {
      if (!again) throw;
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

void RunEnsemble(SingleRun &run, std::int32_t count) {
  const ShowingProgress showing(count);
  run.Ensemble();
}

void Report(SingleRun &run, const Row &values, bool precise) {
  Row row = values;
  {
    // The fast evaluation does its heavy work here, after the vessel is known.
    const ShowingProgress showing(row.count);
    const fast::Pushed pushed = run.Push({row.a, row.b, row.c});
    row.pressure = pushed.P;
    row.temperature = pushed.T;
    row.strokes = pushed.nn;
  }
  // The three lines go out as one block, so that the report is found
  // whole or, where the system took only part of it, said to be cut.
  WriteWhole(ReportLines(row, precise), "report");
}

// The run of the dialogue. Someone typing at a terminal gets another
// chance at a value mistyped; input from anywhere else ends at the first.
void Dialogue(const Options &options) {
  const bool again = InputIsTerminal();
  UseCheckedInput();
  Row row;
  Ask("Input count of particles in vessel: \n", again, [&] { row.count = ReadCount(std::cin); });
  SingleRun run(row.count, options.seed, ConsoleControls());
  RunEnsemble(run, row.count);
  Ask("Input size of vessel: \n", again, [&] {
    row.a = ReadExtent(std::cin, "first");
    row.b = ReadExtent(std::cin, "second");
    row.c = ReadExtent(std::cin, "third");
  });
  Report(run, row, options.precise);
}

// The run of the four values given as arguments, all checked before it
// starts.
void RunWithArguments(const Options &options) {
  Row row;
  row.count = CountFrom(options.values[0]);
  row.a = ExtentFrom(options.values[1], "first");
  row.b = ExtentFrom(options.values[2], "second");
  row.c = ExtentFrom(options.values[3], "third");
  SingleRun run(row.count, options.seed, ConsoleControls());
  RunEnsemble(run, row.count);
  Report(run, row, options.precise);
}

// Says what went wrong and gives the status to end with; after the
// dialogue, the console may be kept open to show it.
int Fail(const char *message, Status status, bool dialogue) {
  std::cerr << "perfektgas: " << message << std::endl;
  if (dialogue) PauseAfterError();
  return status;
}

// The whole program: its arguments read, the run done and reported.
int Main(int argc, char *argv[]) {
  Options options;
  std::optional<Study> study;
  std::optional<StudyPicture> picture;
  std::optional<PictureFile> picture_file;
  try {
    ReserveForFailure();
    options = ReadArguments(argc, argv);
    if (options.request != Request::kRun) {
      const bool help = options.request == Request::kHelp;
      WriteWhole(help ? Usage() : VersionText(), help ? "help text" : "version text");
      return 0;
    }
    if (IsStudy(options)) {
      study = PlanStudy(StudyTextsOf(options));
      // Its file checked before any run: a study that cannot be drawn or
      // written is not run.
      if (options.plot) {
        picture.emplace(*study, CommandLine(argc, argv));
        picture_file.emplace(*options.plot);
      }
      // Lists of one value each: the single run of those values.
      if (!AsTable(*study, options)) {
        options.values = study->texts;
        if (!options.seeds.empty()) options.seed = study->seeds.front();
        study.reset();
      }
    }
  } catch (const Failure &failure) {
    return Fail(MessageOf(failure).c_str(), failure.status(), false);
  } catch (const std::bad_alloc &) {
    return Fail(kOutOfMemory, kNoMemory, false);
  }
  const bool dialogue = options.values.empty();
  try {
    // Leaving a run by any path gives the arrays back, before the message
    // or the closing pause.
    if (dialogue) {
      Dialogue(options);
    } else if (study) {
      const Table table(options.format.value_or(Format::kTable), options.precise, options.summary);
      WriteStudy(*study, table, options.summary, picture ? &*picture : nullptr);
      // After the last row, with the progress line erased.
      if (picture) picture_file->Commit(picture->Svg());
    } else {
      RunWithArguments(options);
    }
  } catch (const Failure &failure) {
    return Fail(MessageOf(failure).c_str(), failure.status(), dialogue);
  } catch (const std::bad_alloc &) {
    // Memory ran out elsewhere than in the arrays; writing the message
    // takes none.
    return Fail(kOutOfMemory, kNoMemory, dialogue);
  }
  if (dialogue) ClosingPause();
  return 0;
}

#if defined(_WIN32)
// The argument in UTF-8; a lone surrogate, which has none, becomes U+FFFD.
std::string Utf8(const wchar_t *argument) {
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, argument, -1, nullptr, 0, nullptr, nullptr);
  if (bytes <= 1) return "";
  std::string text(static_cast<std::size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, argument, -1, text.data(), bytes, nullptr, nullptr);
  text.pop_back();  // the terminating NUL
  return text;
}
#endif

}  // namespace

#if defined(_WIN32)
// Windows hands a program its arguments in UTF-16, and the narrow ones of
// main in the ANSI code page, which holds few characters. Taken wide (the
// build makes wmain the entry point) and turned into UTF-8, an argument is
// checked and quoted as the characters given, like a value typed.
int wmain(int argc, wchar_t *argv[]) {
  std::vector<std::string> arguments;
  std::vector<char *> pointers;
  try {
    for (int i = 0; i < argc; ++i) arguments.push_back(Utf8(argv[i]));
    for (std::string &argument : arguments) pointers.push_back(argument.data());
    pointers.push_back(nullptr);
  } catch (const std::bad_alloc &) {
    return Fail(kOutOfMemory, kNoMemory, false);
  }
  return Main(argc, pointers.data());
}
#else
int main(int argc, char *argv[]) { return Main(argc, argv); }
#endif
