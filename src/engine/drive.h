// The one place outside the model that writes the model's run state.
//
// The model (model/perfektgas.h) keeps its run state in process-wide
// variables, the readable definition of a run; its operations read them
// and leave their results there. Drive is the engine's one function that
// sets them: it puts a whole run state in place, runs the model's
// operations on it and reads back what they leave. Every run by the model,
// the engine's and the tests' alike, goes through it; nothing else but the
// model's own operations (ResetRunState among them) writes a variable of
// the run state, Draw and Progress included.
#ifndef PERFEKTGAS_ENGINE_DRIVE_H
#define PERFEKTGAS_ENGINE_DRIVE_H

#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <mutex>

#include "model/perfektgas.h"
#include "rules/vektor.h"

// The run state as values, each by the model's name for it, with the
// ensemble's dr and e. The defaults are ResetRunState's start values.
struct ModelState {
  std::int32_t buffer = 0;
  double t = 0;
  double dt = 0.01;
  double m = 1.0;
  double dlr = 0;
  double ri = 0;
  double a = 0;
  double b = 0;
  double c = 0;
  double v = 0;
  double P1 = 0;
  double P2 = 0;
  double P3 = 0;
  double P = 0;
  double T = 0;
  std::int32_t nn = 0;
  Vektor dr{0, 0, 0};
  Vektor e{0, 0, 0};
  int (*Draw)() = std::rand;
  void (*Progress)(const char *, std::int32_t) = nullptr;
};

// The run state as it is now, and N's dr and e.
ModelState StateNow(const Perfektgas &N);

// One of the model's operations: N.Print, N.RVK, ... N.DEL.
using Operation = void (Perfektgas::*)();

// Sets the run state and N's dr and e to `from`, runs `operations` on N in
// the order given, and gives what they leave (StateNow), leaving the run
// state so too: the model's operations, one after another, on the state a
// caller chose. With no operations it only sets the state, as a run
// started from another state than the start values needs. An exception
// from an operation (std::bad_alloc from Print, or one the Progress called
// throws) is thrown on, the run state as that operation left it. Holds
// RunStateLock meanwhile.
ModelState Drive(Perfektgas &N, const ModelState &from,
                 std::initializer_list<Operation> operations = {});

// The run state's one lock: held by Drive, by every run by the model for
// its whole length, and wherever the run state is read or the process's
// rand() told. Recursive, so that a run may take it while its caller holds
// it.
std::recursive_mutex &RunStateLock();

#endif
