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
// distance from the origin, `distance`, is less than a hundredth of every
// extent.
constexpr double kWallGuard = 0.01;  // the fraction of an extent
inline bool WithinWallGuard(double first, double second, double third, double distance) {
  return first * kWallGuard > distance && second * kWallGuard > distance &&
         third * kWallGuard > distance;
}

// One step of the run's clock: the time after `time` by the step `step`.
inline double NextTime(double time, double step) { return time + step; }

// Free flight: the position that `velocity` reaches from the origin at `time`.
inline Vektor Flown(const Vektor &velocity, double time) {
  return {velocity.x * time, velocity.y * time, velocity.z * time};
}

// The areas of the walls across each axis of a vessel with the extents
// first, second and third: second * third, first * third, first * second.
inline void WallAreas(double first, double second, double third, double (&across)[3]) {
  across[0] = second * third;
  across[1] = first * third;
  across[2] = first * second;
}

// The momentum weight of a particle's velocity part in the pressure terms:
// twice the mass, times the particle count.
inline double PressureWeight(double mass, std::int32_t count) { return 2 * mass * count; }

// The numerator of a pressure term: the weight times the velocity part.
inline double PressureNumerator(double weight, double part) { return weight * part; }

// The pressure term of a numerator at `time` on the wall of area `across`:
// numerator / time / across, divided in that order. T is a double, or the
// fast evaluation's vector of four doubles, whose lanes then compute the
// very same expression as a double does. Vectors go by reference: a 256-bit
// vector passed or returned by value would change the calling convention
// between the baseline and the AVX2 code. (The AVX2 kernel inlines every
// call it makes, this one included.)
template <typename T>
inline void FormPressureTerm(const T &numerator, const T &time, double across, T &term) {
  term = numerator / time / across;
}

inline double PressureTerm(double numerator, double time, double across) {
  double term = 0;
  FormPressureTerm(numerator, time, across, term);
  return term;
}

// The pressure from the three walls' sums, in this order.
inline double TotalPressure(double p1, double p2, double p3) { return (p1 + p2) + p3; }

#endif
