// Binades of doubles and their units: the ground the shortcuts of the fast
// evaluation stand on.
//
// Inside one binade [2^E, 2^(E+1)) of normal doubles every double is a
// multiple of the unit u = 2^(E-52), and the integers up to 2^53 are all
// doubles. So a sum that stays in one binade changes by whole units, and a
// count of units below 2^53 is held exactly.
#ifndef PERFEKTGAS_FAST_BINADE_H
#define PERFEKTGAS_FAST_BINADE_H

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace fast {

// 2^52: from here up the doubles are the integers (and below 2^53 all of
// them), so adding it rounds a smaller non-negative value to an integer.
constexpr double kTwo52 = 0x1p52;
// 2^53: the first integer past which not every integer is a double.
constexpr double kTwo53 = 0x1p53;
// The positive infinity, which a sum that overflows reaches.
constexpr double kInfinity = std::numeric_limits<double>::infinity();
// Bits of the significand below the leading one.
constexpr int kFractionBits = 52;

// The least binade of normal doubles: below it the unit is no longer
// 2^(E-52), and a sum there is added term by term.
constexpr int kLeastExponent = -1022;

// The unit of the binade of a finite, positive, normal `magnitude`.
inline double Unit(double magnitude) {
  return std::ldexp(1.0, std::ilogb(magnitude) - kFractionBits);
}

// The bits of a double, to compare two doubles exactly (signs of zeros and
// NaNs included).
inline std::uint64_t Bits(double x) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &x, sizeof bits);
  return bits;
}

}  // namespace fast

#endif
