// perfektgas: an ideal gas in a box-shaped vessel, simulated for one run.
//
// The dialogue asks for a particle count, runs the ensemble, asks for the
// vessel's three extents and reports pressure, temperature and the number of
// strokes. It reads and writes; the gas model computes.
#include <iostream>
#include <new>
#include <string>

#include "console.h"
#include "input.h"
#include "perfektgas.h"
#include "run.h"

namespace {

// A stream that failed stays failed, so one check after each write covers
// everything written so far.
void CheckWritten() {
  if (!std::cout) throw Failure(kNoOutput, "could not write to standard output");
}

void Ask(const char *prompt) {
  std::cout << prompt << std::flush;
  CheckWritten();
}

void AskCount() {
  Ask("Input count of particles in vessel: \n");
  buffer = ReadCount(std::cin);
}

void RunEnsemble(Run &run) {
  StartProgress();
  try {
    run.Ensemble();
  } catch (const std::bad_alloc &) {
    EndProgress();
    throw Failure(kNoMemory, "could not obtain the " + std::to_string(MemoryNeeded(buffer)) +
                                 " bytes of memory a run of " + std::to_string(buffer) +
                                 " particles needs");
  }
  EndProgress();
}

void AskVessel() {
  Ask("Input size of vessel: \n");
  a = ReadExtent(std::cin, "first");
  b = ReadExtent(std::cin, "second");
  c = ReadExtent(std::cin, "third");
}

void Report(Perfektgas &N, Run &run) {
  // The fast evaluation does its heavy work here, after the vessel is known.
  StartProgress();
  run.Push();
  EndProgress();
  std::cout << "Pressure: " << P << std::endl;
  N.Temp();
  std::cout << "Temperature: " << T << std::endl;
  N.Hit();
  std::cout << "The number of strokes of the gas particles: " << nn << std::endl;
  CheckWritten();
}

}  // namespace

int main() {
  Perfektgas N;
  Run run(N);
  try {
    AskCount();
    RunEnsemble(run);
    AskVessel();
    Report(N, run);
  } catch (const Failure &failure) {
    run.Release();
    std::cerr << "perfektgas: " << failure.what() << std::endl;
    return failure.status();
  }
  run.Release();
  ClosingPause();
  return 0;
}
