// What every chunk of the fast evaluation's pressure sums shares, fixed
// before the workers start: the draws reduced to table entries, the table
// of every term's numerator, and the prediction of the sums' binades.
#ifndef PERFEKTGAS_FAST_PLAN_H
#define PERFEKTGAS_FAST_PLAN_H

#include <cstdint>

#include "fast/timeline.h"
#include "generator/generator.h"
#include "platform/cpu_features.h"
#include "rules/rules.h"
#include "rules/vektor.h"

namespace fast {

// Positions take 5 values per axis: a position is one of 125 slots, and a
// particle on the last particle's position takes slot 125, where it
// borrows a direction. Before `differs` that is r1[differs] - p, after it
// p - r1[differs]: one the other's negative, exactly, and the exchange uses
// e only in products e * (v * e), which a change of sign leaves alone. So
// one slot serves both.
constexpr int kPositions = kPositionValues * kPositionValues * kPositionValues;
constexpr int kBorrowed = kPositions;
constexpr int kSlots = kPositions + 1;
constexpr int kSpeeds = kSpeedValues;  // velocity values per axis
// Entries of a table: one per slot and speed, the slot times 10 plus the
// speed's remainder.
constexpr int kEntries = kSlots * kSpeeds;

// One particle's draw, reduced as RVK reduces it: the velocity's remainders
// (its values less the offsets) and the position's slot, whose digits in
// base 5 are the coordinates' remainders.
struct Draws {
  int speed[3];
  int position;
};

// The next particle's six draws from `stream`, reduced.
Draws Reduce(Stream &stream);
// The drawn velocity and the position of a slot, by the draw rule.
Vektor Velocity(const Draws &drawn);
Vektor Position(int slot);

// What one vessel gives the pressure sums: its walls and where its sums
// start. Everything else a pass over the gas needs is the Plan's, which
// serves any number of vessels at once.
struct Walls {
  bool first_axis = false;  // whether the first axis's terms count
  double across[3]{};       // wall areas b*c, a*c, a*b
  double reciprocal[3]{};   // 1.0 / across, for deciding terms (see term.h)
  double sign[3]{};         // the sign every term of an axis has
  double start[3]{};        // P1, P2, P3 as Push finds them
};

// The walls of the vessel a, b, c for a gas whose last particle ends its
// free flight at the distance `ri`, with sums that start at `start`.
Walls WallsOf(double a, double b, double c, double ri, const double (&start)[3]);

// Everything the pressure sums need but the vessels. Set up by MakeTables
// from the last particle's draw and the borrowed direction; read only once
// workers run.
struct Plan {
  Generator generator = Generator::kGlibc;
  std::uint32_t seed = 1;  // the srand() the draws start from
  int position = 0;        // the last particle's slot
  // The least and greatest numerator of an axis that particles use, where
  // all are positive and finite; both 0 otherwise.
  double least[3]{};
  double greatest[3]{};
  double mean[3]{};  // mean magnitude of weight * v2, per axis, for the prediction
  double time0 = 0;  // t as Push finds it
  double dt = 0;
  const TimeLine *line = nullptr;
  // weight * v2 per axis, by slot and speed: the numerator of every term.
  double table[3][kEntries]{};
  std::uint64_t block = 0;     // particles per block of a lane
  Simd simd = Simd::kGeneric;  // the kernel's and the generator's code (see KernelPath)

  // Fills table and mean with the collision pass's own expressions for v2
  // and Push's weight: `last_r` and `last_v` are the last particle's
  // position and velocity, `borrowed` the e of a particle on its position.
  void MakeTables(const Vektor &last_r, const Vektor &last_v, const Vektor &borrowed,
                  double weight);

  // The unit of the binade that the sum of an axis of `walls` is expected
  // to be in before particle i; NaN when it cannot be told. A wrong guess
  // only costs the block a term-by-term addition.
  [[nodiscard]] double Predict(const Walls &walls, int axis, std::uint64_t i) const;

  [[nodiscard]] int Slot(const Draws &drawn) const {
    return drawn.position == position ? kBorrowed : drawn.position;
  }

  // The term of a particle at `time` on a wall of `walls`, by Push's
  // expression.
  [[nodiscard]] double Term(const Walls &walls, int axis, int slot, int speed, double time) const {
    return PressureTerm(table[axis][slot * kSpeeds + speed], time, walls.across[axis]);
  }
};

}  // namespace fast

#endif
