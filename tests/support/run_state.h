// Test helpers for the gas model: scripted draws, and a look at the
// ensemble's arrays. The run state is set through the engine's Drive, as
// every run by the model sets it, and goes back to its start values by
// the model's own ResetRunState.
#ifndef PERFEKTGAS_TESTS_RUN_STATE_H
#define PERFEKTGAS_TESTS_RUN_STATE_H

#include <gtest/gtest.h>

#include <vector>

#include "engine/drive.h"
#include "model/perfektgas.h"

// Draws handed out in order by Scripted, the seam through which a test
// chooses its ensemble.
inline std::vector<int> script;
inline std::size_t scripted = 0;

inline int Scripted() {
  if (scripted >= script.size()) {
    ADD_FAILURE() << "more draws than the " << script.size() << " scripted";
    return 0;
  }
  return script[scripted++];
}

// Scripted's draws from now on, the rest of the run state as it is.
inline void UseDraws(std::vector<int> draws) {
  script = std::move(draws);
  scripted = 0;
  Perfektgas none;
  ModelState state = StateNow(none);
  state.Draw = Scripted;
  Drive(none, state);
}

// The model's operations on N, from the run state as it is with `change`
// made to it.
template <class Change>
ModelState DriveAfter(Perfektgas &N, std::initializer_list<Operation> operations, Change change) {
  ModelState state = StateNow(N);
  change(state);
  return Drive(N, state, operations);
}

// Print, RVK, VNK and RNK: an ensemble as a run makes it.
inline const std::initializer_list<Operation> kEnsemble = {&Perfektgas::Print, &Perfektgas::RVK,
                                                           &Perfektgas::VNK, &Perfektgas::RNK};
// Push, Temp and Hit: a vessel's run after the ensemble.
inline const std::initializer_list<Operation> kVessel = {&Perfektgas::Push, &Perfektgas::Temp,
                                                         &Perfektgas::Hit};

struct Inspect {
  static std::vector<Vektor> V1(const Perfektgas &g) { return {g.v1, g.v1 + buffer}; }
  static std::vector<Vektor> V2(const Perfektgas &g) { return {g.v2, g.v2 + buffer}; }
  static std::vector<Vektor> R1(const Perfektgas &g) { return {g.r1, g.r1 + buffer}; }
  static std::vector<Vektor> R2(const Perfektgas &g) { return {g.r2, g.r2 + buffer}; }
  // Whether the ensemble holds no array, as before Print and after DEL.
  static bool Released(const Perfektgas &g) {
    return g.v1 == nullptr && g.v2 == nullptr && g.r1 == nullptr && g.r2 == nullptr;
  }
};

// Vektors compared exactly, component by component.
inline bool operator==(const Vektor &l, const Vektor &r) {
  return l.x == r.x && l.y == r.y && l.z == r.z;
}

inline std::ostream &operator<<(std::ostream &os, const Vektor &u) {
  return os << '(' << u.x << ", " << u.y << ", " << u.z << ')';
}

#endif
