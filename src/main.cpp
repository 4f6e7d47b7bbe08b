// perfektgas: an ideal gas in a box-shaped vessel, simulated for one run.
//
// The dialogue asks for a particle count, runs the ensemble, asks for the
// vessel's three extents and reports pressure, temperature and the number of
// strokes. It reads and writes; the gas model computes.
#include <iostream>
#include <new>
#include <string>

#include "console.h"
#include "failure.h"
#include "input.h"
#include "memory.h"
#include "options.h"
#include "perfektgas.h"
#include "run.h"

namespace {

// A stream that failed stays failed, so one check after each write covers
// everything written so far.
void CheckWritten() {
  if (!std::cout) throw Failure(kNoOutput, "could not write to standard output");
}

// Answers --help and --version; true when that is all there is to do.
bool Answered(int argc, const char *const argv[]) {
  const Request request = ReadArguments(argc, argv);
  if (request == Request::kRun) return false;
  std::cout << (request == Request::kHelp ? Usage() : VersionLine()) << std::flush;
  CheckWritten();
  return true;
}

void Ask(const char *prompt) {
  std::cout << prompt << std::flush;
  CheckWritten();
}

void AskCount() {
  Ask("Input count of particles in vessel: \n");
  buffer = ReadCount(std::cin);
}

// Shows the progress of the work in its scope, and erases it however the
// scope is left.
struct ShowingProgress {
  ShowingProgress() { StartProgress(buffer); }
  ~ShowingProgress() { EndProgress(); }
  ShowingProgress(const ShowingProgress &) = delete;
  ShowingProgress &operator=(const ShowingProgress &) = delete;
};

void RunEnsemble(Run &run) {
  const ShowingProgress showing;
  run.Ensemble();
}

void AskVessel() {
  Ask("Input size of vessel: \n");
  a = ReadExtent(std::cin, "first");
  b = ReadExtent(std::cin, "second");
  c = ReadExtent(std::cin, "third");
}

void Report(Perfektgas &N, Run &run) {
  {
    // The fast evaluation does its heavy work here, after the vessel is known.
    const ShowingProgress showing;
    run.Push();
  }
  std::cout << "Pressure: " << P << std::endl;
  N.Temp();
  std::cout << "Temperature: " << T << std::endl;
  N.Hit();
  std::cout << "The number of strokes of the gas particles: " << nn << std::endl;
  CheckWritten();
}

}  // namespace

int main(int argc, char *argv[]) {
  Perfektgas N;
  Run run(N);
  try {
    ReserveForFailure();
    if (Answered(argc, argv)) return 0;
    UseCheckedInput();
    AskCount();
    RunEnsemble(run);
    AskVessel();
    Report(N, run);
  } catch (const Failure &failure) {
    run.Release();
    std::cerr << "perfektgas: " << failure.what() << std::endl;
    PauseAfterError();
    return failure.status();
  } catch (const std::bad_alloc &) {
    // Memory ran out elsewhere than in the arrays; writing the message
    // takes none.
    run.Release();
    std::cerr << "perfektgas: " << kOutOfMemory << std::endl;
    PauseAfterError();
    return kNoMemory;
  }
  run.Release();
  ClosingPause();
  return 0;
}
