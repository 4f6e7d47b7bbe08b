#include "picture/plot_points.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// The point of values [first, first + count) of `all`, summarised.
Point WithMeanAndSpread(const std::vector<double> &all, std::size_t first, std::size_t count) {
  Point point;
  point.first = first;
  point.count = count;
  MeanAndSpread(point, all);
  return point;
}

TEST(MeanAndSpread, GivesTheMeanAndTheSampleDeviationOfThePointsValuesOnly) {
  // 1 and 3, among others: mean 2, deviation sqrt(((1-2)² + (3-2)²) / 1).
  const Point point = WithMeanAndSpread({100, 1, 3, -50}, 1, 2);
  EXPECT_EQ(point.mean, 2);
  EXPECT_EQ(point.deviation, std::sqrt(2.0));
}

TEST(MeanAndSpread, LeavesWhatFewValuesCannotSayNaN) {
  const Point none = WithMeanAndSpread({7}, 1, 0);
  EXPECT_TRUE(std::isnan(none.mean));
  EXPECT_TRUE(std::isnan(none.deviation));
  const Point one = WithMeanAndSpread({7}, 0, 1);
  EXPECT_EQ(one.mean, 7);
  EXPECT_TRUE(std::isnan(one.deviation));
}

TEST(MeanAndSpread, EqualValuesHaveNoDeviation) {
  EXPECT_EQ(WithMeanAndSpread({4, 4, 4}, 0, 3).deviation, 0);
}

TEST(MeanAndSpread, NeitherHugeNorTinyDeviationsAreLostInTheirSquares) {
  // Squared unscaled, 1e300 overflows and 1e-300 vanishes.
  for (const double scale : {1e300, 1e-300}) {
    const Point point = WithMeanAndSpread({scale, 3 * scale}, 0, 2);
    EXPECT_DOUBLE_EQ(point.mean, 2 * scale);
    EXPECT_DOUBLE_EQ(point.deviation, std::sqrt(2.0) * scale);
  }
}

// Values of both signs near the greatest double: their differences pass
// it, their mean does not. M and -M: 0, beside M / 2 too: M / 6; their
// spread beyond the doubles, an infinite deviation.
TEST(MeanAndSpread, TheMeanOfAnyFiniteValuesIsFinite) {
  constexpr double kM = std::numeric_limits<double>::max();
  struct Case {
    std::vector<double> values;
    double mean;
  };
  const Case cases[] = {
      {{kM, -kM}, 0},
      {{-kM, kM}, 0},
      {{kM, -kM, kM / 2}, kM / 6},
      {{kM, kM}, kM},
  };
  for (const Case &c : cases) {
    const Point point = WithMeanAndSpread(c.values, 0, c.values.size());
    EXPECT_EQ(point.mean, c.mean) << c.values.size() << " values, the first " << c.values[0];
  }
  EXPECT_EQ(WithMeanAndSpread({kM, -kM}, 0, 2).deviation, std::numeric_limits<double>::infinity());
}

TEST(Dotted, KeepsEveryValueInItsOrderUpToTheMost) {
  const std::vector<double> all = {9, 3, 1, 2};
  Point point;
  point.first = 1;
  point.count = 3;
  EXPECT_EQ(Dotted(point, all), (std::vector<double>{3, 1, 2}));
}

TEST(Dotted, BeyondTheMostSpreadsThemOverTheirOrderWithTheLeastAndTheGreatest) {
  // 20 down to 0: the k * 20 / 19-th least for k from 0 to 19, rounded
  // down, which skips 19 alone.
  std::vector<double> all;
  for (int value = 20; value >= 0; --value) all.push_back(value);
  Point point;
  point.count = all.size();
  std::vector<double> expected;
  for (int value = 0; value <= 20; ++value) {
    if (value != 19) expected.push_back(value);
  }
  ASSERT_EQ(expected.size(), kMostDots);
  EXPECT_EQ(Dotted(point, all), expected);
}

}  // namespace
