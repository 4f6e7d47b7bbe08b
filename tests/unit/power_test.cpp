// The stroke count's power count^1.5: the nearest double, for the counts
// where the C libraries' pow misses it too.
#include "rules/power.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace {

// The nearest doubles worked out from the decimal expansion of
// count * sqrt(count) to 80 digits, beside what pow and count * sqrt(count)
// give where they miss it by one ulp.
TEST(ThreeHalvesPower, IsTheNearestDouble) {
  struct Case {
    std::int32_t count;
    double nearest;
  };
  const Case cases[] = {
      {0, 0},
      {1, 1},
      {2, 2.8284271247461903},  // 2 * sqrt(2)
      {3, 5.196152422706632},
      {112, 1185.2965873569367},    // the Windows program's pow: ...365
      {448, 9482.372698855494},     // the Windows program's pow: ...4918
      {1335, 48777.76517020845},    // glibc's and musl's pow, and 1335 * sqrt(1335): ...844
      {2261, 107510.4905625493},    // glibc's pow: ...28
      {3947, 247970.8836194282},    // glibc's pow: ...818
      {10047, 1007058.2772724725},  // musl's pow and 10047 * sqrt(10047): ...724
      {18703, 2557801.930354851},   // musl's pow: ...8504, 18703 * sqrt(18703) too
      {16777217, 68719482880.00009},
      {1073741824, 35184372088832.0},  // 2^30: 2^45
      {2147395600, 99510312104000.0},  // 46340^2: 46340^3
      {2147483647, 99516432313703.77},
  };
  for (const Case &x : cases) EXPECT_EQ(ThreeHalvesPower(x.count), x.nearest) << x.count;
}

// A square's power is its root cubed, a whole number below 2^53 and so a
// double: every square count, 46340^2 the largest, gives exactly that.
TEST(ThreeHalvesPower, OfASquareIsItsRootCubed) {
  for (std::int64_t root = 0; root <= 46340; ++root) {
    const auto count = static_cast<std::int32_t>(root * root);
    ASSERT_EQ(ThreeHalvesPower(count), static_cast<double>(root * root * root)) << count;
  }
}

// Between the squares the power rises with the count: no two neighbouring
// counts cross, and each lies strictly between the cubes of the roots
// around it (a check of every count near 2^31, where the squares are
// farthest apart).
TEST(ThreeHalvesPower, RisesStrictlyBetweenTheSquares) {
  const std::int64_t root = 46339;
  auto previous = static_cast<double>(root * root * root);
  for (std::int64_t count = root * root + 1; count < (root + 1) * (root + 1); ++count) {
    const double power = ThreeHalvesPower(static_cast<std::int32_t>(count));
    ASSERT_GT(power, previous) << count;
    previous = power;
  }
  EXPECT_LT(previous, static_cast<double>((root + 1) * (root + 1) * (root + 1)));
}

}  // namespace
