#include "engine/drive.h"

#include "rules/progress.h"

namespace {

// Calls each(field, variable) for every variable of the run state, and N's
// dr and e, with the field of `state` that holds it: the one list of them
// that reading the state and setting it both go through.
template <typename State, typename Ensemble, typename Each>
void EachVariable(State &state, Ensemble &N, Each each) {
  each(state.buffer, buffer);
  each(state.t, t);
  each(state.dt, dt);
  each(state.m, m);
  each(state.dlr, dlr);
  each(state.ri, ri);
  each(state.a, a);
  each(state.b, b);
  each(state.c, c);
  each(state.v, v);
  each(state.P1, P1);
  each(state.P2, P2);
  each(state.P3, P3);
  each(state.P, P);
  each(state.T, T);
  each(state.nn, nn);
  each(state.dr, N.dr);
  each(state.e, N.e);
  each(state.Draw, Draw);
  each(state.Progress, Progress);
}

}  // namespace

ModelState StateNow(const Perfektgas &N) {
  ModelState state;
  EachVariable(state, N, [](auto &field, const auto &variable) { field = variable; });
  return state;
}

ModelState Drive(Perfektgas &N, const ModelState &from,
                 std::initializer_list<Operation> operations) {
  const std::lock_guard<std::recursive_mutex> lock(RunStateLock());
  EachVariable(from, N, [](const auto &field, auto &variable) { variable = field; });
  for (const Operation operation : operations) (N.*operation)();
  return StateNow(N);
}

std::recursive_mutex &RunStateLock() {
  static std::recursive_mutex lock;
  return lock;
}
