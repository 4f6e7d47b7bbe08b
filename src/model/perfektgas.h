// The gas model: one ensemble of particles in a box-shaped vessel.
//
// Every operation of Perfektgas takes its inputs from the run state below and
// leaves its results there; none takes arguments or returns a value. The run
// state lives for the whole process and holds one run at a time: only the
// operations below and the engine's Drive (engine/drive.h) write it. The
// engine takes it for a run by the model, drives the operations through
// Drive and puts it back at its start values (ResetRunState) when the run
// ends, so that a process may do many runs, one after another; the tests
// drive the model through Drive too. The model never prints and never
// parses; the faces do both.
//
// The model keeps the names of its definition. What each one is:
//   Perfektgas      the ensemble, owner of its four particle arrays
//   Print           obtains the arrays v1, v2, r1, r2
//   RVK             draws every particle's velocity v1 and position r1
//   VNK             the collision pass: velocities after it, v2
//   RNK             the free flight: positions after it, r2, and t moved on
//   Push            the pressure: the wall sums P1, P2, P3 and their total P
//   Temp            the temperature T by the ideal gas law
//   Hit             the number of strokes nn
//   DEL             releases the arrays
//   v1, v2          velocities of the draw and after the collision pass
//   r1, r2          positions of the draw and after the free flight
//   dr, e           displacement and unit direction of the pass's latest pair
//   buffer          particle count
//   t, dt           time accumulator and time step, s
//   m               particle mass
//   a, b, c         the vessel's extents along its three axes
//   dlr             distance of the pass's latest pair of distinct positions
//   v               speed of the last particle after the pass
//   ri              distance of the last particle from the origin after RNK
//   P1, P2, P3, P   pressure sums of the walls across each axis, pressure
//   T               temperature
//   nn              number of strokes of the gas particles
//   k, Na           Boltzmann and Avogadro constants
#ifndef PERFEKTGAS_MODEL_PERFEKTGAS_H
#define PERFEKTGAS_MODEL_PERFEKTGAS_H

#include <cstdint>

#include "rules/vektor.h"

class Perfektgas {
  // Owned from Print until DEL, each of `buffer` elements. Null until Print
  // and again after DEL, so that DEL is safe on an ensemble that never got
  // its storage or already gave it back.
  Vektor *v1 = nullptr;  // velocities of the initial draw
  Vektor *v2 = nullptr;  // velocities after the collision pass
  Vektor *r1 = nullptr;  // positions of the initial draw
  Vektor *r2 = nullptr;  // positions after the free flight

  friend struct Inspect;  // lets the tests read the arrays

 public:
  Perfektgas() = default;
  // One owner per array: a copy would release them a second time.
  Perfektgas(const Perfektgas &) = delete;
  Perfektgas &operator=(const Perfektgas &) = delete;

  Vektor dr{0, 0, 0};  // r1[j] - r1[i] of the pair the collision pass handles
  // Unit direction of the most recent pair whose positions differ. A pair
  // whose positions coincide has no direction of its own and borrows this
  // one; before any pair had a direction it is zero, so such a pair
  // exchanges nothing.
  Vektor e{0, 0, 0};

  // Needs `buffer` read. Obtains v1, v2, r1, r2 with `buffer` elements each,
  // not initialized. On failure releases what it got, leaves all four null
  // and throws std::bad_alloc.
  void Print();
  // Needs v1 and r1 drawn. Leaves v2, dr, e, dlr and v exactly as the pass
  // over all pairs (i, j), i < j, in ascending order leaves them.
  void VNK();
  // Needs the storage. Draws v1 and r1, six draws per particle.
  void RVK();
  // Needs v2. Advances every particle by free flight into r2; moves t on by
  // `buffer` steps and leaves in ri the length of the last particle's r2.
  void RNK();
  // Needs RNK done and a, b, c read. Adds the wall terms into P1, P2, P3
  // (P1 only when the last particle of RNK lies within a hundredth of every
  // extent) and sets P.
  void Push();
  // Needs P. Sets T from the ideal gas law, P·V = buffer·(Na·k)·T.
  void Temp();
  // Needs v, a, b, c. Sets nn.
  void Hit();
  // Releases the arrays Print obtained; needs `buffer` unchanged since then.
  // Passes over a member that holds no array, and leaves all four null, so
  // that a second call releases nothing. The last operation of a run.
  void DEL();
};

// The run state. Every variable starts at zero unless shown otherwise (the
// start values are ResetRunState's).
extern std::int32_t buffer;  // particle count
extern double t;             // time accumulator, s
extern double dt;            // time step, s (0.01)
extern double m;             // particle mass (1.0)
extern double dlr;           // distance of the most recent distinct pair
extern double ri;            // length of the last advanced position
extern double a;             // vessel extent along the first axis
extern double b;             // vessel extent along the second axis
extern double c;             // vessel extent along the third axis
extern double v;             // speed of the last particle after the pass
extern double P1;            // pressure term, walls across the first axis
extern double P2;            // pressure term, walls across the second axis
extern double P3;            // pressure term, walls across the third axis
extern double P;             // pressure
extern double T;             // temperature
extern std::int32_t nn;      // number of strokes of the gas particles

extern const double k;   // Boltzmann constant, J/K (1.38e-23)
extern const double Na;  // Avogadro constant, 1/mol (6.02e23)

// The source of RVK's draws: std::rand in the program, or a replay of the
// values that telling the generator took from it first (see run.h). A test
// points it at a sequence of its own, through Drive, to build an ensemble it
// chose.
extern int (*Draw)();

// Puts the run state back at its start values, Draw back at std::rand and
// Progress back at null. The start of the process is the same as a call.
// Each run of a study starts with it, as does a test that builds a second
// ensemble in one process, after the first one's DEL.
void ResetRunState();

// What Temp and Hit compute, from their inputs as arguments rather than
// the run state: T of the pressure `pressure` in the vessel of the extents
// first, second, third with `count` particles, and nn of the last
// particle's speed `speed`.
double Temperature(double pressure, double first, double second, double third, std::int32_t count);
std::int32_t Strokes(std::int32_t count, double speed, double first, double second, double third);

// Bytes of the four particle arrays of a run with `count` particles; none
// for a negative count.
std::uint64_t MemoryNeeded(std::int32_t count);

#endif
