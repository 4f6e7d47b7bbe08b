// The chunk kernel's shortcut for a block's terms: term.h's conditions
// settled once from the block's extremes (Bound), then one product per term.
#include "fast/running_sums.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "fast/blocksum.h"
#include "support/same_bits.h"

namespace {

// A block of one axis: numerators from least to greatest, times from
// t_first to t_last, the wall area, and the running sum the block meets.
struct Block {
  const char *name;
  double least, greatest, t_first, t_last, area, sum;
};

fast::LaneBound BoundFor(const Block &block, fast::Scale &scale) {
  fast::Plan plan;
  plan.least[0] = block.least;
  plan.greatest[0] = block.greatest;
  const fast::Walls walls = fast::WallsOf(1, block.area, 1, 0, {0, 0, 0});
  const double unit = std::ldexp(1.0, std::ilogb(std::fabs(block.sum)) - 52);
  scale = fast::ScaleFor(unit, walls.sign[0]);
  return fast::Bound(plan, walls, 0, block.t_first, block.t_last, scale.high, scale.low);
}

// What the kernel computes for one term of a quick block: Y from one
// product, its rounding, and whether it counts as decided.
struct Quick {
  double y, units;
  bool decided;
};

Quick QuickTerm(double numerator, double time, const fast::LaneBound &bound) {
  const fast::V4d n = fast::V4d{} + numerator;
  const fast::V4d rt = fast::V4d{} + 1.0 / time;
  const fast::V4d area = fast::V4d{} + bound.scaled_area;
  fast::V4d rounded;
  fast::V4d distance;
  fast::QuickTerms(n, rt, area, rounded, distance);
  return {numerator * (1.0 / time) * bound.scaled_area, rounded[0], distance[0] < bound.limit};
}

// Terms spread over the block's numerators and times, its extremes
// included.
std::vector<std::pair<double, double>> TermsOf(const Block &block) {
  std::vector<std::pair<double, double>> terms;
  for (int i = 0; i <= 40; ++i) {
    const double n = block.least + (block.greatest - block.least) * i / 40;
    for (int k = 0; k <= 40; ++k) {
      terms.emplace_back(n, block.t_first + (block.t_last - block.t_first) * k / 40);
    }
  }
  return terms;
}

const Block kQuick[] = {
    {"the program's vessel, early", 4e9, 5e10, 0.01, 1.0, 100, 1e13},
    {"the program's vessel, late", 4e9, 5e10, 2e7, 2.1e7, 100, 3e10},
    {"a large negative area", 2.0, 22.0, 1.0, 50.0, -1e6, -1e-1},
    {"tiny terms into a large sum", 1.0, 11.0, 1e3, 1e4, 1e10, 1e8},
};

// Every term the kernel decides, term.h decides too, with the same Y and
// rounding, and the divided term rounds to it with no tie.
TEST(Bound, DecidedTermsAreTermHsAndTheDividedOnes) {
  for (const Block &block : kQuick) {
    fast::Scale scale{};
    const fast::LaneBound bound = BoundFor(block, scale);
    ASSERT_TRUE(bound.quick) << block.name;
    int decided = 0;
    for (const auto &[n, t] : TermsOf(block)) {
      const Quick quick = QuickTerm(n, t, bound);
      if (!quick.decided) continue;
      ++decided;
      const TermRounding term = RoundTerm(n, 1.0 / t, 1.0 / block.area, scale.high, scale.low);
      ASSERT_FALSE(term.needs_exact) << block.name << ": " << n << " / " << t;
      EXPECT_SAME(quick.units, term.units) << block.name;
      const double y = n / t / block.area * scale.high * scale.low;
      EXPECT_EQ(std::nearbyint(y), quick.units) << block.name << ": " << n << " / " << t;
      EXPECT_NE(std::fabs(y - std::floor(y)), 0.5) << block.name;
    }
    EXPECT_GT(decided, 1500) << block.name << ": most of 1681 terms";
  }
}

// Where a reciprocal or a product of the block leaves term.h's range, or
// Y could reach 2^47, the block divides its terms.
TEST(Bound, RefusesBlocksOutsideTheRange) {
  const Block blocks[] = {
      {"a subnormal area, its reciprocal infinite", 1.0, 10.0, 1.0, 2.0, 1e-310, 1.0},
      {"a huge area, its reciprocal below the range", 1.0, 10.0, 1.0, 2.0, 1e308, 1e-300},
      {"a zero numerator", 0.0, 10.0, 1.0, 2.0, 1.0, 1.0},
      {"numerators not all positive", 0.0, 0.0, 1.0, 2.0, 1.0, 1.0},
      {"a time whose reciprocal overflows the range", 1.0, 10.0, 1e-310, 1.0, 1.0, 1e300},
      {"a product below the range", 1e-300, 1e-299, 1e30, 1e31, 1.0, 1e-300},
      {"a sum so small that Y reaches 2^47", 1.0, 10.0, 1.0, 2.0, 1.0, 1e-10},
  };
  for (const Block &block : blocks) {
    fast::Scale scale{};
    EXPECT_FALSE(BoundFor(block, scale).quick) << block.name;
  }
}

// A term sitting on a half-way point is never decided, nor is one just
// beside it; one far from it is.
TEST(Bound, LeavesTermsNearAHalfWayPointUndecided) {
  // Terms n / t / a with t = 1, a = 1: x = n exactly; a sum of 2^10 has a
  // unit of 2^-42, so Y = n * 2^42, and the limit on |Y - r| is 1/2 less
  // twice 2^43 * 2^-50.
  const Block block{"near half-way", 1.0, 2.0, 1.0, 1.0, 1.0, 0x1p10};
  fast::Scale scale{};
  const fast::LaneBound bound = BoundFor(block, scale);
  ASSERT_TRUE(bound.quick);
  const double half = 1.0 + 0x1.8p-42;  // Y = 2^42 + 1.5
  EXPECT_FALSE(QuickTerm(half, 1.0, bound).decided);
  EXPECT_FALSE(QuickTerm(std::nextafter(half, 2.0), 1.0, bound).decided);
  EXPECT_FALSE(QuickTerm(std::nextafter(half, 0.0), 1.0, bound).decided);
  EXPECT_TRUE(QuickTerm(1.0 + 0x1p-42, 1.0, bound).decided);  // Y = 2^42 + 1
}

}  // namespace
