// The rules of the gas that the model and the fast evaluation both follow:
// how a particle's draws become its velocity and position, how a pair
// exchanges velocity, which walls count, and how the pressure is weighed
// and totalled. Written once here, so that the two compute every value by
// the very same expression and their agreement to the bit is the
// compiler's business rather than only the tests'.
#ifndef PERFEKTGAS_RULES_RULES_H
#define PERFEKTGAS_RULES_RULES_H

#include <cstdint>

#include "rules/vektor.h"

// A particle takes six draws, in this order: its velocity along x, y and z,
// then its position along x, y and z.
constexpr int kDrawsPerParticle = 6;
// A velocity part is one of 10 values and a coordinate one of 5, each the
// draw's remainder plus the axis's offset: velocities 1..10, 1..10, 2..11,
// positions 1..5, 1..5, 2..6. The offsets keep every part positive.
constexpr int kSpeedValues = 10;
constexpr int kPositionValues = 5;
constexpr int kOffsets[3] = {1, 1, 2};

// The remainder of a draw (non-negative, as rand()'s are) that picks a
// velocity part or a coordinate.
inline int SpeedDigit(int drawn) { return drawn % kSpeedValues; }
inline int PositionDigit(int drawn) { return drawn % kPositionValues; }

// The part along `axis` (0, 1, 2) that a remainder stands for.
inline double Part(int digit, int axis) { return static_cast<double>(digit + kOffsets[axis]); }

// A draw made a velocity part or a coordinate along `axis`.
inline double DrawnSpeed(int drawn, int axis) { return Part(SpeedDigit(drawn), axis); }
inline double DrawnPosition(int drawn, int axis) { return Part(PositionDigit(drawn), axis); }

// What particle i keeps of its velocity part vi after the pair (i, j)
// exchanged along the unit direction part e: its part across e, vi - e*(vi*e),
// plus the part of j's velocity vj along e, e*(vj*e).
inline double ExchangedPart(double vi, double vj, double e) {
  const double along_i = vi * e;
  const double along_j = vj * e;
  const double kept = vi - e * along_i;
  return kept + e * along_j;
}

// The exchange component by component.
inline Vektor Exchanged(const Vektor &vi, const Vektor &vj, const Vektor &e) {
  return {ExchangedPart(vi.x, vj.x, e.x), ExchangedPart(vi.y, vj.y, e.y),
          ExchangedPart(vi.z, vj.z, e.z)};
}

// The walls across the first axis count only when the last particle's
// distance from the origin, ri, is less than a hundredth of every extent.
constexpr double kWallGuard = 0.01;  // the fraction of an extent
inline bool WithinWallGuard(double a, double b, double c, double ri) {
  return a * kWallGuard > ri && b * kWallGuard > ri && c * kWallGuard > ri;
}

// The momentum weight of a particle's velocity part in the pressure terms:
// twice the mass, times the particle count. A part v at time t gives the
// wall of area `across` the term (weight * v) / t / across.
inline double PressureWeight(double mass, std::int32_t count) { return 2 * mass * count; }

// The pressure from the three walls' sums, in this order.
inline double Total(double p1, double p2, double p3) { return (p1 + p2) + p3; }

#endif
