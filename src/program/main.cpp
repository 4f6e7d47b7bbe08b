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
#include "engine/failure.h"
#include "engine/memory_check.h"
#include "engine/run.h"
#include "platform/memory.h"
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
  SaySlowed(run.SlowedBy());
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
  SaySlowed(run.SlowedBy());
  Report(run, row, options.precise);
}

// Says what went wrong and gives the status to end with; after the
// dialogue, the console may be kept open to show it.
int Fail(const char *message, Status status, bool dialogue) {
  std::cerr << "perfektgas: " << message << std::endl;
  if (dialogue) PauseAfterError();
  return status;
}

}  // namespace

int Main(int argc, char *argv[]) {
  Options options;
  std::optional<Study> study;
  std::optional<StudyPicture> picture;
  std::optional<PictureFile> picture_file;
  try {
    // Before any thread: under an address-space limit, threads share
    // the allocator's arena rather than take 64 MiB of it each.
    ShareAllocatorArenaUnderAddressLimit();
    ReserveForFailure();
    options = ReadArguments(argc, argv);
    if (options.request != Request::kRun) {
      const bool help = options.request == Request::kHelp;
      WriteWhole(help ? Usage() : VersionText(), help ? "help text" : "version text");
      return 0;
    }
    // Before the dialogue's first prompt, as before any value.
    CheckSimd();
    if (IsStudy(options)) {
      const std::string title = options.plot ? CommandLine(argc, argv) : std::string();
      study = PlanStudy(StudyTextsOf(options), ConsoleControls(), options.plot.has_value(),
                        title.size(), options.state);
      // Its file checked before any run: a study that cannot be drawn or
      // written is not run.
      if (options.plot) {
        picture.emplace(*study, title);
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
    } else if (options.particles) {
      const Table table(options.format.value_or(Format::kTable), options.precise, false);
      WriteParticles({options.values[0], *options.particles,
                      options.seed ? std::to_string(*options.seed) : std::string()},
                     table);
    } else if (study) {
      const Table table(options.format.value_or(Format::kTable), options.precise, options.summary,
                        options.state);
      SaySlowed(study->budget.slowed);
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

int FailOutOfMemory() { return Fail(kOutOfMemory, kNoMemory, false); }
