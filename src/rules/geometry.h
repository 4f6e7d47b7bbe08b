// The expressions on Vektor that the collision pass and the free flight
// use, component by component. The gas model and the fast evaluation share
// them, so that both compute every value by the very same expression.
#ifndef PERFEKTGAS_RULES_GEOMETRY_H
#define PERFEKTGAS_RULES_GEOMETRY_H

#include <cmath>

#include "rules/vektor.h"

inline Vektor Difference(const Vektor &to, const Vektor &from) {
  return {to.x - from.x, to.y - from.y, to.z - from.z};
}

inline bool IsZero(const Vektor &d) { return d.x == 0 && d.y == 0 && d.z == 0; }

inline double Length(const Vektor &u) { return std::sqrt((u.x * u.x + u.y * u.y) + u.z * u.z); }

// The unit direction of d, whose length `length` is Length(d) (so that a
// caller that keeps the length computes it once): d divided by it, component
// by component. A zero d has no direction and gives NaNs.
inline Vektor Direction(const Vektor &d, double length) {
  return {d.x / length, d.y / length, d.z / length};
}

inline Vektor Direction(const Vektor &d) { return Direction(d, Length(d)); }

#endif
