#include "picture/axis.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "support/watchdog.h"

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
  std::string note;  // what the labels stand for beside their digits
};

// The first step of 1, 2 or 5 times a power of ten that needs no more
// marks than allowed, counted by hand; the ends at multiples of it.
TEST(AxisTest, LinearAxesStepByOneTwoOrFiveTimesAPowerOfTenAndEndOnMultiples) {
  const LinearCase cases[] = {
      // Span 3.9 over 5 intervals: 0.1 needs 42, 0.2 21, 0.5 9, 1 five.
      {{0.3, 4.2}, 6, false, {0, 1, 2, 3, 4, 5}, {"0", "1", "2", "3", "4", "5"}, ""},
      // Counts 1 to 20 in at most 11 marks: 1 needs 19 intervals, 2 ten.
      {{1, 7, 20},
       11,
       true,
       {0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20},
       {"0", "2", "4", "6", "8", "10", "12", "14", "16", "18", "20"},
       ""},
      // Every mark its own multiple of 0.05, none summed from the one before.
      {{0.1, 0.3},
       6,
       false,
       {0.1, 0.15, 0.2, 0.25, 0.3},
       {"0.10", "0.15", "0.20", "0.25", "0.30"},
       ""},
      {{-3, -1}, 6, false, {-3, -2.5, -2, -1.5, -1}, {"-3.0", "-2.5", "-2.0", "-1.5", "-1.0"}, ""},
      // Whole numbers never get marks between them.
      {{2, 3}, 6, true, {2, 3}, {"2", "3"}, ""},
      {{2, 3},
       6,
       false,
       {2, 2.2, 2.4, 2.6, 2.8, 3},
       {"2.0", "2.2", "2.4", "2.6", "2.8", "3.0"},
       ""},
      // A single value: a tenth of it, or 1 for whole numbers, either side.
      {{5}, 6, true, {4, 5, 6}, {"4", "5", "6"}, ""},
      {{10}, 6, false, {9, 9.5, 10, 10.5, 11}, {"9.0", "9.5", "10.0", "10.5", "11.0"}, ""},
      {{0}, 6, false, {-1, -0.5, 0, 0.5, 1}, {"-1.0", "-0.5", "0.0", "0.5", "1.0"}, ""},
      // From a million on, or below 0.0001, the labels divided by the
      // greatest one's power of ten, with the digits the step needs.
      {{0, 4.2e6}, 6, false, {0, 1e6, 2e6, 3e6, 4e6, 5e6}, {"0", "1", "2", "3", "4", "5"}, "×1e6"},
      {{7.25e6, 7.45e6},
       6,
       false,
       {7.25e6, 7.3e6, 7.35e6, 7.4e6, 7.45e6},
       {"7.25", "7.30", "7.35", "7.40", "7.45"},
       "×1e6"},
      {{2e-5, 4e-5},
       6,
       false,
       {2e-5, 2.5e-5, 3e-5, 3.5e-5, 4e-5},
       {"2.0", "2.5", "3.0", "3.5", "4.0"},
       "×1e-5"},
      {{0, 950000}, 3, true, {0, 500000, 1000000}, {"0.0", "0.5", "1.0"}, "×1e6"},
      // Values that need six digits to tell apart: an offset, then labels
      // of the step's digits.
      {{100000000, 100000007},
       6,
       true,
       {100000000, 100000002, 100000004, 100000006, 100000008},
       {"0", "2", "4", "6", "8"},
       "+1e8"},
      {{1234.5, 1234.502},
       6,
       false,
       {1234.5, 1234.5005, 1234.501, 1234.5015, 1234.502},
       {"0.0000", "0.0005", "0.0010", "0.0015", "0.0020"},
       "+1234.5"},
  };
  for (const LinearCase &c : cases) {
    const Axis axis = FitAxis(c.values, false, c.most_ticks, c.whole);
    SCOPED_TRACE(c.labels.front() + " to " + c.labels.back());
    EXPECT_FALSE(axis.logarithmic);
    EXPECT_EQ(Values(axis), c.ticks);
    EXPECT_EQ(Labels(axis), c.labels);
    EXPECT_EQ(axis.note, c.note);
    EXPECT_EQ(axis.low, c.ticks.front());
    EXPECT_EQ(axis.high, c.ticks.back());
  }
}

// Values a few doubles apart: marks apart, at a step of at least four
// times the doubles' spacing there (2^-52 times the value, rounded up to
// 1, 2 or 5 times a power of ten), their labels the steps of the
// difference from an offset, which the note names with the factor.
TEST(AxisTest, ValuesThatDifferOnlyFarRightOfThePointGetAnOffsetAndAFactor) {
  struct Case {
    std::vector<double> values;
    std::size_t most_ticks;
    double step;
    std::string note;
  };
  const Case cases[] = {
      // 1 and the next double, 2^-52 above: 4 * 2^-52 is 8.9e-16.
      {{1, 1.0000000000000002}, 11, 1e-15, "×1e-15 +1"},
      // 1600 less 3 of its spacings (2^-42), and more 1: 4 * 1600 * 2^-52
      // is 1.4e-12.
      {{1599.9999999999993, 1600.0000000000002}, 6, 2e-12, "×1e-12 +1600"},
      {{-1599.9999999999993, -1600.0000000000002}, 6, 2e-12, "×1e-12 -1600"},
  };
  for (const Case &c : cases) {
    const Axis axis = FitAxis(c.values, false, c.most_ticks, false);
    SCOPED_TRACE(c.note);
    EXPECT_EQ(axis.note, c.note);
    ASSERT_GE(axis.ticks.size(), 2U);
    for (const double value : c.values) {
      EXPECT_LE(axis.low, value);
      EXPECT_GE(axis.high, value);
    }
    for (std::size_t i = 1; i < axis.ticks.size(); ++i) {
      // Apart by the step but for the rounding of each to a double, of at
      // most half a spacing: an eighth of the step.
      const double apart = axis.ticks[i].value - axis.ticks[i - 1].value;
      EXPECT_NEAR(apart, c.step, c.step / 8) << i;
      // Each label the steps of its mark from the offset, as a whole
      // number: neighbours told apart in a digit or two.
      const std::string &label = axis.ticks[i].label;
      EXPECT_LE(label.size(), 3U) << label;
      EXPECT_NE(label, axis.ticks[i - 1].label);
    }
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
      // Twelve decades in at most 6 labels: a stride of 3 needed, 5 the
      // round one above; the exponents that are its multiples labelled,
      // every decade marked.
      {{1, 1e12},
       6,
       {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12},
       {"1e0", "", "", "", "", "1e5", "", "", "", "", "1e10", "", ""},
       1,
       1e12},
      // Negative values: the magnitudes' decades, ascending in value.
      {{-1000, -10, -1}, 6, {-1000, -100, -10, -1}, {"-1000", "-100", "-10", "-1"}, -1000, -1},
      // 44 decades in 6 labels: a stride of 9 needed, 10 the round one;
      // beyond 40 decades only the labelled ones are marked, and the ends.
      {{1e-22, 1e22},
       6,
       {1e-22, 1e-20, 1e-10, 1, 1e10, 1e20, 1e22},
       {"", "1e-20", "1e-10", "1e0", "1e10", "1e20", ""},
       1e-22,
       1e22},
      // Where fewer than two exponents are multiples of the stride, the
      // ends are labelled too.
      {{1e3, 1e7}, 2, {1e3, 1e4, 1e5, 1e6, 1e7}, {"1e3", "", "1e5", "", "1e7"}, 1e3, 1e7},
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

// A picture writes every logarithmic axis's decades scientific once one
// of them needs it: plain axes turned so, others and linear ones kept.
TEST(AxisTest, ALogarithmicAxisIsWrittenScientificOnRequest) {
  Axis plain = FitAxis({2, 8}, true, 7, false);
  ASSERT_FALSE(Scientific(plain));
  WriteScientific(plain);
  EXPECT_TRUE(Scientific(plain));
  EXPECT_EQ(Labels(plain), (std::vector<std::string>{"1e0", "2e0", "5e0", "1e1"}));
  Axis negative = FitAxis({-1000, -1}, true, 6, false);
  WriteScientific(negative);
  EXPECT_EQ(Labels(negative), (std::vector<std::string>{"-1e3", "-1e2", "-1e1", "-1e0"}));
  // The greatest double, the end beyond 10^308, in two digits still.
  Axis top = FitAxis({1e307, 1.5e308}, true, 7, false);
  WriteScientific(top);
  EXPECT_EQ(Labels(top), (std::vector<std::string>{"1e307", "2e307", "5e307", "1e308", "1.8e308"}));
  Axis linear = FitAxis({0, 5}, false, 6, false);
  WriteScientific(linear);
  EXPECT_FALSE(Scientific(linear));
  EXPECT_EQ(Labels(linear), (std::vector<std::string>{"0", "1", "2", "3", "4", "5"}));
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

  // Subnormals in proportion too: halved, D would be 0.
  const Axis subnormal = FitAxis({5e-324, 1e-323}, false, 6, false);
  ASSERT_EQ(subnormal.high, 4 * 5e-324);
  EXPECT_EQ(subnormal.Place(5e-324), 0.25);
  EXPECT_EQ(subnormal.Place(1e-323), 0.5);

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

  // Two values some ten steps of the doubles' spacing apart, where a step
  // is a few of that spacing: the quotients by the step rounded, and the
  // last mark fell inside the greatest value (found by the fuzzer).
  const std::vector<double> close = {-2.9444959457990247e+47, -2.9444959457990466e+47};
  for (const std::size_t most : {2, 6, 11}) {
    const Axis holding = FitAxis(close, false, most, false);
    EXPECT_LE(holding.low, close[1]) << most;
    EXPECT_GE(holding.high, close[0]) << most;
  }
}

// Values at the ends of the doubles: every search ends within their
// decades (10^-324 to 10^308), and an end beyond them is the least or the
// greatest double, marked, labelled only on a logarithmic axis. The
// expectations by hand (D is the least subnormal, 2^-1074; M the greatest
// double; the spacing at M taken as M * 2^-52, 4e292).
TEST(AxisTest, ValuesAtTheEndsOfTheDoublesEndWithAnAxisOfRoundMarks) {
  constexpr double kM = DBL_MAX;
  constexpr double kD = 5e-324;
  struct Case {
    const char *what;
    std::vector<double> values;
    bool logarithmic;
    std::size_t most_ticks;
    std::vector<double> ticks;
    std::vector<std::string> labels;
    std::string note;
  };
  const Case cases[] = {
      // A step of four spacings at least, 1.6e293: 2e293. The multiples of
      // it about M, 898846567431157 and ...158, the last beyond M: the end
      // at M, a round mark below to have two, labelled from an offset.
      {"M and the double below it",
       {1.7976931348623155e308, kM},
       false,
       6,
       {1.797693134862312e308, 1.797693134862314e308, kM},
       {"312", "314", ""},
       "\u00D71e293 +1.797693134862e308"},
      // A tenth of it below, none above: 1.62e308 to M in 5 steps, of 5e306.
      {"M alone",
       {kM},
       false,
       6,
       {1.6e308, 1.65e308, 1.7e308, 1.75e308, kM},
       {"1.60", "1.65", "1.70", "1.75", ""},
       "\u00D71e308"},
      // 2M / 5 is beyond the doubles, so divided first: 7.2e307; 5e307
      // needs 8 intervals, 1e308 four, both ends beyond.
      {"-M and M",
       {-kM, kM},
       false,
       6,
       {-kM, -1e308, 0, 1e308, kM},
       {"", "-1", "0", "1", ""},
       "\u00D71e308"},
      {"-D and M",
       {-kD, kM},
       false,
       6,
       {0, 5e307, 1e308, 1.5e308, kM},
       {"0.0", "0.5", "1.0", "1.5", ""},
       "\u00D71e308"},
      // The spacing D, four of it 2e-323 (4D, the literal's double).
      {"D and 2D", {kD, 2 * kD}, false, 6, {0, 2e-323}, {"0", "2"}, "\u00D71e-323"},
      {"-D and D", {-kD, kD}, false, 6, {-2e-323, 0, 2e-323}, {"-2", "0", "2"}, "\u00D71e-323"},
      // Two values below 1e-300 by 4 and 3.2 of its spacings, 2e-316: a
      // step of 1e-315, a subnormal, yet the marks its exact multiples.
      {"1e-300 less a few spacings",
       {9.999999999999992e-301, 9.9999999999999936e-301},
       false,
       6,
       {9.99999999999999e-301, 1e-300},
       {"-1", "0"},
       "\u00D71e-315 +1e-300"},
      // The pressures of 1e-304 and 1e-300: from 1e304 to the decade
      // beyond M, which ends at M, written to two digits.
      {"1.31475e304 and 1.31475e308",
       {1.31475e304, 1.31475e308},
       true,
       6,
       {1e304, 1e305, 1e306, 1e307, 1e308, kM},
       {"1e304", "1e305", "1e306", "1e307", "1e308", "1.8e308"},
       ""},
      // 613 decades in 11 labels: a stride of 62 needed, 100 the round
      // one; beyond 40 decades only the labelled ones and the ends.
      {"M, 1e-304 and 1e-300",
       {1.7976931348623157e308, 1e-304, 1e-300},
       true,
       11,
       {1e-304, 1e-300, 1e-200, 1e-100, 1, 1e100, 1e200, 1e300, kM},
       {"", "1e-300", "1e-200", "1e-100", "1e0", "1e100", "1e200", "1e300", ""},
       ""},
      // From D, below 10^-323, to 1e-310: 14 decades, a stride of 5.
      {"D to 1e-310",
       {kD, 1e-310},
       true,
       6,
       {kD, 1e-323, 1e-322, 1e-321, 1e-320, 1e-319, 1e-318, 1e-317, 1e-316, 1e-315, 1e-314, 1e-313,
        1e-312, 1e-311, 1e-310},
       {"", "", "", "", "1e-320", "", "", "", "", "1e-315", "", "", "", "", "1e-310"},
       ""},
      // Two decades from D: its marks at 1, 2 and 5 times each, those
      // below D left out, 5e-324 being D.
      {"D to 5e-323",
       {kD, 5e-323},
       true,
       7,
       {kD, 1e-323, 2e-323, 5e-323, 1e-322},
       {"5e-324", "1e-323", "2e-323", "5e-323", "1e-322"},
       ""},
      // Each mark the literal's double, and 10^-301 the end's: 1 / 10^301
      // is a double below it.
      {"2e-301 and 9e-301",
       {2e-301, 9e-301},
       true,
       7,
       {1e-301, 2e-301, 5e-301, 1e-300},
       {"1e-301", "2e-301", "5e-301", "1e-300"},
       ""},
      {"-M to -1e307",
       {-kM, -1e307},
       true,
       7,
       {-kM, -1e308, -5e307, -2e307, -1e307},
       {"-1.8e308", "-1e308", "-5e307", "-2e307", "-1e307"},
       ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const Watchdog watchdog(c.what);
    const Axis axis = FitAxis(c.values, c.logarithmic, c.most_ticks, false);
    EXPECT_EQ(axis.logarithmic, c.logarithmic);
    EXPECT_EQ(Values(axis), c.ticks);
    EXPECT_EQ(Labels(axis), c.labels);
    EXPECT_EQ(axis.note, c.note);
    EXPECT_EQ(axis.low, c.ticks.front());
    EXPECT_EQ(axis.high, c.ticks.back());
  }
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

// Each value as typed where that is short, else cut to six digits or the
// fewest more that keep distinct values apart; powers of ten as on the
// axes.
TEST(AxisTest, ValueLabelsTellEveryValueApartInFewDigits) {
  struct Case {
    std::vector<double> values;
    std::vector<std::string> labels;
  };
  const Case cases[] = {
      {{1, 2.5}, {"1", "2.5"}},
      {{1.2345678901234568e-300, 1}, {"1.23457e-300", "1"}},
      {{0.1, 0.30000000000000004}, {"0.1", "0.3"}},
      // Six digits do not tell these apart, nor seven; eight do.
      {{1, 1.0000001, 1.0000002}, {"1", "1.0000001", "1.0000002"}},
      {{123456789, 1e21}, {"1.23457e8", "1e21"}},
      {{100000, 1e6, 0.0001, 0.00001}, {"100000", "1e6", "0.0001", "1e-5"}},
      // 0 and -0 are one value, written alike; a value twice, twice.
      {{-0.0, 0, 7, 7}, {"0", "0", "7", "7"}},
      {{-2.5, -1e-7}, {"-2.5", "-1e-7"}},
      // 9.9999999 to six digits is 10, and apart from 9.
      {{9.9999999, 9}, {"10", "9"}},
      {{}, {}},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(ValueLabels(c.values), c.labels) << (c.labels.empty() ? "" : c.labels[0]);
  }
}

}  // namespace
