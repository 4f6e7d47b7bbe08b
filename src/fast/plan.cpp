#include "fast/plan.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

#include "fast/binade.h"
#include "rules/geometry.h"

namespace fast {

Draws Reduce(Stream &stream) {
  Draws drawn{};
  for (int &speed : drawn.speed) speed = SpeedDigit(stream.Next());
  const int x = PositionDigit(stream.Next());
  const int y = PositionDigit(stream.Next());
  const int z = PositionDigit(stream.Next());
  drawn.position = x + kPositionValues * (y + kPositionValues * z);
  return drawn;
}

Vektor Velocity(const Draws &drawn) {
  return {Part(drawn.speed[0], 0), Part(drawn.speed[1], 1), Part(drawn.speed[2], 2)};
}

Vektor Position(int slot) {
  const int x = slot % kPositionValues;
  const int y = slot / kPositionValues % kPositionValues;
  const int z = slot / (kPositionValues * kPositionValues);
  return {Part(x, 0), Part(y, 1), Part(z, 2)};
}

Walls WallsOf(double a, double b, double c, double ri, const double (&start)[3]) {
  Walls walls;
  walls.first_axis = WithinWallGuard(a, b, c, ri);
  WallAreas(a, b, c, walls.across);
  for (int axis = 0; axis < 3; ++axis) {
    walls.reciprocal[axis] = 1.0 / walls.across[axis];
    // weight * v2 is positive: the wall area gives each axis its sign.
    walls.sign[axis] = std::signbit(walls.across[axis]) ? -1.0 : 1.0;
    walls.start[axis] = start[axis];
  }
  return walls;
}

void Plan::MakeTables(const Vektor &last_r, const Vektor &last_v, const Vektor &borrowed,
                      double weight) {
  for (int slot = 0; slot < kSlots; ++slot) {
    Vektor e = borrowed;
    if (slot < kPositions) {
      const Vektor d = Difference(last_r, Position(slot));
      // The last position itself has no direction; its entries are never
      // read, since particles there take the borrowed slot.
      if (!IsZero(d)) e = Direction(d);
    }
    for (int speed = 0; speed < kSpeeds; ++speed) {
      const Vektor v2 = Exchanged({Part(speed, 0), Part(speed, 1), Part(speed, 2)}, last_v, e);
      table[0][slot * kSpeeds + speed] = PressureNumerator(weight, v2.x);
      table[1][slot * kSpeeds + speed] = PressureNumerator(weight, v2.y);
      table[2][slot * kSpeeds + speed] = PressureNumerator(weight, v2.z);
    }
  }
  for (int axis = 0; axis < 3; ++axis) {
    double total = 0;
    double lowest = DBL_MAX;
    double highest = DBL_MIN;
    bool ordinary = true;  // every numerator positive and finite
    for (int slot = 0; slot < kPositions; ++slot) {
      const int used = slot == this->position ? kBorrowed : slot;
      for (int speed = 0; speed < kSpeeds; ++speed) {
        const double numerator = table[axis][used * kSpeeds + speed];
        total += std::fabs(numerator);
        ordinary = ordinary && numerator > 0 && numerator <= DBL_MAX;
        lowest = std::min(lowest, numerator);
        highest = std::max(highest, numerator);
      }
    }
    least[axis] = ordinary ? lowest : 0;
    greatest[axis] = ordinary ? highest : 0;
    mean[axis] = total / (kPositions * kSpeeds);
  }
}

// The terms are about mean / (t * area), and t grows by dt per particle,
// so the sum is about mean / area times the integral of 1/t.
double Plan::Predict(const Walls &walls, int axis, std::uint64_t i) const {
  const double integral =
      std::log((time0 + (static_cast<double>(i) + 0.5) * dt) / (time0 + 0.5 * dt)) / dt;
  const double sum =
      std::fabs(walls.start[axis]) + mean[axis] / std::fabs(walls.across[axis]) * integral;
  if (!(sum <= DBL_MAX) || !(sum > 0) || std::ilogb(sum) < kLeastExponent) {
    return std::numeric_limits<double>::quiet_NaN();
  }
  return Unit(sum);
}

}  // namespace fast
