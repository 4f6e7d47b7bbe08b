// Test helpers for the gas model: the run state back at its start values,
// scripted draws, and a look at the ensemble's arrays.
#ifndef PERFEKTGAS_TESTS_RUN_STATE_H
#define PERFEKTGAS_TESTS_RUN_STATE_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "model/perfektgas.h"
#include "rules/progress.h"

// The program never resets its run state; a test that builds a second
// ensemble in one process does.
inline void ResetRunState() {
  buffer = 0;
  t = 0;
  dt = 0.01;
  m = 1.0;
  dlr = ri = a = b = c = v = P1 = P2 = P3 = P = T = 0;
  nn = 0;
  Draw = std::rand;
  Progress = nullptr;
}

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

inline void UseDraws(std::vector<int> draws) {
  script = std::move(draws);
  scripted = 0;
  Draw = Scripted;
}

struct Inspect {
  static std::vector<Vektor> V1(const Perfektgas &g) { return {g.v1, g.v1 + buffer}; }
  static std::vector<Vektor> V2(const Perfektgas &g) { return {g.v2, g.v2 + buffer}; }
  static std::vector<Vektor> R1(const Perfektgas &g) { return {g.r1, g.r1 + buffer}; }
  static std::vector<Vektor> R2(const Perfektgas &g) { return {g.r2, g.r2 + buffer}; }
};

// Vektors compared exactly, component by component.
inline bool operator==(const Vektor &l, const Vektor &r) {
  return l.x == r.x && l.y == r.y && l.z == r.z;
}

inline std::ostream &operator<<(std::ostream &os, const Vektor &u) {
  return os << '(' << u.x << ", " << u.y << ", " << u.z << ')';
}

#endif
