/*
 * Checks a shortcut that adds a whole block of terms to a running sum against adding them one by
 * one. Summarize condenses the terms for one sign and one unit, the spacing of doubles around the
 * sum they are expected to meet; AddBlock then offers that summary to an actual sum. It must
 * either return true and give the literal result, or return false and leave the sum as it was. A
 * table covers the edges, and random blocks the common case.
 */
#include "fast/blocksum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

#include "support/same_bits.h"

namespace {

// The literal sum: what Push does with a block of terms.
double Literal(double sum, const std::vector<double> &terms) {
  for (const double x : terms) sum = x + sum;
  return sum;
}

// ilogb gives the sum's binade, and 52 places below it is the spacing of its doubles: 1.5 gives
// 2^-52, and 1000, in [2^9, 2^10), gives 2^-43. A zero, infinite or NaN sum has no binade, so
// callers keep those out.
double UnitOf(double sum) { return std::ldexp(1.0, std::ilogb(std::fabs(sum)) - 52); }

TEST(BlockSum, AddsAsTheTermsDoOrRefuses) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double u = UnitOf(1.0);  // 2^-52
  struct Case {
    const char *name;
    double sum;
    std::vector<double> terms;
    bool summed;  // whether the shortcut applies
  };
  // Within [1, 2) the unit is u. A term of 1.5 u is a tie whose rounding hangs on the last bit of
  // the sum it meets, which the block cannot know. 2 - 4u plus 4u is exactly 2, already in the
  // binade where the unit is 2u.
  const Case cases[] = {
      {"inside a binade", 1.0, {0.1, 0.2, 0.3, 1e-17, 0.25}, true},
      {"below half a unit", 1.5, {u * 0.25, u * 0.49, u * 0.3}, true},
      {"negative terms into a negative sum", -1.0, {-0.1, -0.2, -0.3}, true},
      {"crossing into the next binade", 1.75, {0.1, 0.2}, false},
      {"ending exactly at the binade's top", 2.0 - 4 * u, {u, u, 2 * u}, false},
      {"a tie", 1.0, {0.1, u * 1.5, 0.1}, false},
      {"a tie below one unit", 1.0, {u * 0.5}, false},
      {"a term of the other sign", 1.0, {0.1, -0.01}, false},
      {"an infinite term among finite ones", 1.0, {0.1, inf}, false},
      {"a NaN term", 1.0, {nan}, false},
      {"a zero sum", 0.0, {0.1, 0.2}, false},
      {"a small sum", 1e-300, {1e-301, 3e-302}, true},
      {"the least binade of normal sums", 0x1p-1022, {4.9e-324, 2e-323, 1e-309}, true},
      {"a subnormal sum", 0x1p-1023, {4.9e-324}, false},
      {"a sum in the largest binade", 1e308, {1e292, 3e291}, true},
      {"a sum that overflows", 1.7e308, {1e308}, false},
      {"all the same infinity", 1.0, {inf, inf, inf}, true},
      {"all the same infinity into the other", -inf, {inf, inf}, true},
      {"all negative zeros into a zero", 0.0, {-0.0, -0.0}, true},
      {"all negative zeros into a negative zero", -0.0, {-0.0, -0.0}, true},
      {"all zeros into a subnormal", 4.9e-324, {0.0, 0.0}, true},
      {"finite terms into an infinite sum", inf, {1.0, 1e308, inf, 0.0}, true},
      {"the other infinity into an infinite sum", inf, {1.0, -inf}, false},
      {"a NaN into an infinite sum", inf, {1.0, nan}, false},
      {"negative terms into a negative infinity", -inf, {-1.0, -inf}, true},
  };
  for (const Case &x : cases) {
    // The first term alone decides the sign, so {0.1, -0.01} goes in as a positive block and has
    // to be refused. signbit, unlike a comparison with 0, also sees the sign of -0.0.
    const double sign = x.terms.empty() || !std::signbit(x.terms[0]) ? 1.0 : -1.0;
    // Zero and infinite sums have no unit of their own; their cases must come out right with an
    // arbitrary 1.0.
    const double unit = x.sum != 0 && std::isfinite(x.sum) ? UnitOf(x.sum) : 1.0;
    const fast::BlockSum block = fast::Summarize(x.terms.data(), x.terms.size(), unit, sign);
    double sum = x.sum;
    EXPECT_EQ(fast::AddBlock(sum, block, sign), x.summed) << x.name;
    if (x.summed) {
      EXPECT_SAME(sum, Literal(x.sum, x.terms)) << x.name;
    } else {
      EXPECT_SAME(sum, x.sum) << x.name << ": changed although refused";
    }
  }
}

TEST(BlockSum, RefusesAUnitOtherThanTheSums) {
  const std::vector<double> terms{0.1, 0.2};
  double sum = 1.0;
  // Predicts the binade [2, 4), where the unit is 2^-51, but the sum of 1.0 has the unit 2^-52.
  const fast::BlockSum block = fast::Summarize(terms.data(), terms.size(), UnitOf(2.0), 1);
  EXPECT_FALSE(fast::AddBlock(sum, block, 1));
  EXPECT_EQ(sum, 1.0);
}

// Long random blocks whose predicted unit is right: the shortcut holds
// exactly wherever it applies, and applies almost everywhere.
TEST(BlockSum, LongBlocksEqualTheirLiteralSums) {
  std::srand(7);
  int summed = 0;
  for (int round = 0; round < 200; ++round) {
    const double sum = 1000.0 + std::rand() % 1000;
    std::vector<double> terms;
    terms.reserve(1000);
    for (int i = 0; i < 1000; ++i) terms.push_back(std::rand() / 1e9 / (1 + std::rand() % 50));
    const fast::BlockSum block = fast::Summarize(terms.data(), terms.size(), UnitOf(sum), 1);
    double fast_sum = sum;
    if (fast::AddBlock(fast_sum, block, 1)) {
      ++summed;
      EXPECT_SAME(fast_sum, Literal(sum, terms));
    }
  }
  // The terms of a round add up to roughly 100, so only sums starting that close below 1024 or
  // 2048 should leave their binade and be refused, about 7 in 100.
  EXPECT_GT(summed, 150);
}

}  // namespace
