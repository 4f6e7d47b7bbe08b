#include "picture/axis.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

namespace {

std::vector<std::string> Labels(const Axis &axis) {
  std::vector<std::string> labels;
  for (const Tick &tick : axis.ticks) labels.push_back(tick.label);
  return labels;
}

std::vector<double> Values(const Axis &axis) {
  std::vector<double> values;
  for (const Tick &tick : axis.ticks) values.push_back(tick.value);
  return values;
}

struct LinearCase {
  std::vector<double> values;
  std::size_t most_ticks;
  bool whole;
  std::vector<double> ticks;  // the first is the axis's low end, the last its high
  std::vector<std::string> labels;
};

// The first step of 1, 2 or 5 times a power of ten that needs no more
// marks than allowed, counted by hand; the ends at multiples of it.
TEST(AxisTest, LinearAxesStepByOneTwoOrFiveTimesAPowerOfTenAndEndOnMultiples) {
  const LinearCase cases[] = {
      // Span 3.9 over 5 intervals: 0.1 needs 42, 0.2 21, 0.5 9, 1 five.
      {{0.3, 4.2}, 6, false, {0, 1, 2, 3, 4, 5}, {"0", "1", "2", "3", "4", "5"}},
      // Counts 1 to 20 in at most 11 marks: 1 needs 19 intervals, 2 ten.
      {{1, 7, 20},
       11,
       true,
       {0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20},
       {"0", "2", "4", "6", "8", "10", "12", "14", "16", "18", "20"}},
      // Every mark its own multiple of 0.05, none summed from the one before.
      {{0.1, 0.3}, 6, false, {0.1, 0.15, 0.2, 0.25, 0.3}, {"0.10", "0.15", "0.20", "0.25", "0.30"}},
      {{-3, -1}, 6, false, {-3, -2.5, -2, -1.5, -1}, {"-3.0", "-2.5", "-2.0", "-1.5", "-1.0"}},
      // Whole numbers never get marks between them.
      {{2, 3}, 6, true, {2, 3}, {"2", "3"}},
      {{2, 3}, 6, false, {2, 2.2, 2.4, 2.6, 2.8, 3}, {"2.0", "2.2", "2.4", "2.6", "2.8", "3.0"}},
      // A single value: a tenth of it, or 1 for whole numbers, either side.
      {{5}, 6, true, {4, 5, 6}, {"4", "5", "6"}},
      {{10}, 6, false, {9, 9.5, 10, 10.5, 11}, {"9.0", "9.5", "10.0", "10.5", "11.0"}},
      {{0}, 6, false, {-1, -0.5, 0, 0.5, 1}, {"-1.0", "-0.5", "0.0", "0.5", "1.0"}},
      // From a million on, scientific: as many digits as the step needs.
      {{0, 4.2e6},
       6,
       false,
       {0, 1e6, 2e6, 3e6, 4e6, 5e6},
       {"0", "1e6", "2e6", "3e6", "4e6", "5e6"}},
      {{7.25e6, 7.45e6},
       6,
       false,
       {7.25e6, 7.3e6, 7.35e6, 7.4e6, 7.45e6},
       {"7.25e6", "7.3e6", "7.35e6", "7.4e6", "7.45e6"}},
      {{2e-5, 4e-5},
       6,
       false,
       {2e-5, 2.5e-5, 3e-5, 3.5e-5, 4e-5},
       {"2e-5", "2.5e-5", "3e-5", "3.5e-5", "4e-5"}},
      {{0, 950000}, 3, true, {0, 500000, 1000000}, {"0", "5e5", "1e6"}},
  };
  for (const LinearCase &c : cases) {
    const Axis axis = FitAxis(c.values, false, c.most_ticks, c.whole);
    SCOPED_TRACE(c.labels.front() + " to " + c.labels.back());
    EXPECT_FALSE(axis.logarithmic);
    EXPECT_EQ(Values(axis), c.ticks);
    EXPECT_EQ(Labels(axis), c.labels);
    EXPECT_EQ(axis.low, c.ticks.front());
    EXPECT_EQ(axis.high, c.ticks.back());
  }
}

struct LogarithmicCase {
  std::vector<double> values;
  std::size_t most_ticks;
  std::vector<double> ticks;
  std::vector<std::string> labels;
  double low;
  double high;
};

TEST(AxisTest, LogarithmicAxesEndAtDecadesAndMarkThem) {
  const LogarithmicCase cases[] = {
      {{10, 1000, 100000},
       6,
       {10, 100, 1000, 10000, 100000},
       {"10", "100", "1000", "10000", "100000"},
       10,
       100000},
      // Beyond a million every label is scientific, those below it too.
      {{13147.5, 1.2e8},
       7,
       {1e4, 1e5, 1e6, 1e7, 1e8, 1e9},
       {"1e4", "1e5", "1e6", "1e7", "1e8", "1e9"},
       1e4,
       1e9},
      // Two decades or less: marks at 2 and 5 times each as well.
      {{2, 8}, 7, {1, 2, 5, 10}, {"1", "2", "5", "10"}, 1, 10},
      {{0.03, 0.5},
       7,
       {0.01, 0.02, 0.05, 0.1, 0.2, 0.5, 1},
       {"0.01", "0.02", "0.05", "0.1", "0.2", "0.5", "1"},
       0.01,
       1},
      // Twelve decades in at most 6 labels: every third labelled, all marked.
      {{1, 1e12},
       6,
       {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12},
       {"1e0", "", "", "1e3", "", "", "1e6", "", "", "1e9", "", "", "1e12"},
       1,
       1e12},
      // Negative values: the magnitudes' decades, ascending in value.
      {{-1000, -10, -1}, 6, {-1000, -100, -10, -1}, {"-1000", "-100", "-10", "-1"}, -1000, -1},
  };
  for (const LogarithmicCase &c : cases) {
    const Axis axis = FitAxis(c.values, true, c.most_ticks, false);
    SCOPED_TRACE(c.labels.front() + " to " + c.labels.back());
    EXPECT_TRUE(axis.logarithmic);
    EXPECT_EQ(Values(axis), c.ticks);
    EXPECT_EQ(Labels(axis), c.labels);
    EXPECT_EQ(axis.low, c.low);
    EXPECT_EQ(axis.high, c.high);
  }
}

TEST(AxisTest, PlacesAreInProportionToTheValueOrItsLogarithm) {
  const Axis linear = FitAxis({0, 5}, false, 6, false);
  EXPECT_EQ(linear.Place(0), 0);
  EXPECT_EQ(linear.Place(2.5), 0.5);
  EXPECT_EQ(linear.Place(5), 1);
  EXPECT_EQ(linear.Place(10), 2);

  const Axis logarithmic = FitAxis({10, 1000}, true, 6, false);
  EXPECT_DOUBLE_EQ(logarithmic.Place(100), 0.5);
  EXPECT_DOUBLE_EQ(logarithmic.Place(std::sqrt(10.0) * 10), 0.25);
  EXPECT_EQ(logarithmic.Place(0), -INFINITY);
  EXPECT_EQ(logarithmic.Place(-5), -INFINITY);

  // Turned over: the largest magnitude at the low end.
  const Axis negative = FitAxis({-1000, -1}, true, 6, false);
  EXPECT_DOUBLE_EQ(negative.Place(-1000), 0);
  EXPECT_DOUBLE_EQ(negative.Place(-10), 2.0 / 3);
  EXPECT_DOUBLE_EQ(negative.Place(-1), 1);
  EXPECT_EQ(negative.Place(0), INFINITY);
}

TEST(AxisTest, ValuesNearTheEndsOfTheDoublesGetAFiniteAxisThatHoldsThem) {
  const std::vector<double> values = {-DBL_MAX, DBL_MAX / 3, DBL_MAX};
  const Axis axis = FitAxis(values, false, 6, false);
  EXPECT_TRUE(std::isfinite(axis.low) && std::isfinite(axis.high));
  EXPECT_LE(axis.low, -DBL_MAX);
  EXPECT_GE(axis.high, DBL_MAX);
  for (const Tick &tick : axis.ticks) EXPECT_TRUE(std::isfinite(tick.value)) << tick.label;
  EXPECT_GE(axis.ticks.size(), 2U);

  const Axis tiny = FitAxis({5e-324}, false, 6, false);
  EXPECT_LT(tiny.low, 5e-324);
  EXPECT_GT(tiny.high, 5e-324);
}

TEST(AxisTest, LogarithmicForGeometricRangesOfOneSignAndForSpansOfMoreThanTwoOrders) {
  struct Case {
    std::vector<double> values;
    bool geometric;
    bool logarithmic;
  };
  const Case cases[] = {
      {{1, 100}, false, false},     // two orders of magnitude exactly
      {{1, 100.5}, false, true},    // more than two
      {{0, 1000}, false, false},    // not all positive
      {{-1, -1000}, false, false},  // nor here
      {{-1, -1000}, true, true},    // a geometric range of negative values
      {{2, 4}, true, true},         // a geometric range, however short
      {{7}, false, false},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(Logarithmic(c.values, c.geometric), c.logarithmic)
        << c.values.front() << " to " << c.values.back() << (c.geometric ? ", geometric" : "");
  }
}

}  // namespace
