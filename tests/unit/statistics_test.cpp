// The summary's statistics on groups chosen by hand, their results worked
// out on paper.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "study/face_types.h"

namespace {

// Feeds short lists to Statistics and compares its count, mean, deviation, error and extremes with
// expected results. Each test calls ExpectStatistics, which adds the values in list order through
// Of and hands the results one by one to ExpectSame. A kNan among the expected figures demands a
// NaN there.
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

Statistics Of(const std::vector<double> &values) {
  Statistics statistics;
  for (const double value : values) statistics.Add(value);
  return statistics;
}

// Equal, or both NaN.
void ExpectSame(double value, double expected, const char *what) {
  // NaN compares unequal even to itself, so EXPECT_EQ would fail on a NaN that was expected.
  if (std::isnan(expected)) {
    EXPECT_TRUE(std::isnan(value)) << what << ": " << value;
  } else {
    EXPECT_EQ(value, expected) << what;
  }
}

struct Expected {
  double mean, deviation, error, least, greatest;
};

void ExpectStatistics(const std::vector<double> &values, const Expected &expected) {
  const Statistics statistics = Of(values);
  EXPECT_EQ(statistics.Count(), values.size());
  ExpectSame(statistics.Mean(), expected.mean, "mean");
  ExpectSame(statistics.Deviation(), expected.deviation, "deviation");
  ExpectSame(statistics.Error(), expected.error, "error");
  ExpectSame(statistics.Least(), expected.least, "least");
  ExpectSame(statistics.Greatest(), expected.greatest, "greatest");
}

TEST(Statistics, AGroupOfSmallWholeNumbers) {
  // Mean 2.5; squared deviations 2.25 + 0.25 + 0.25 + 2.25 = 5 over 3.
  ExpectStatistics({1, 2, 3, 4}, {2.5, std::sqrt(5.0 / 3), std::sqrt(5.0 / 3) / 2, 1, 4});
}

TEST(Statistics, AGroupFarFromZero) {
  // 1e9 + {4, 7, 13, 16}: mean 1e9 + 10, squared deviations 36 + 9 + 9 + 36
  // = 90 over 3. A sum of squares near 4e18 would have lost them.
  ExpectStatistics({1e9 + 4, 1e9 + 7, 1e9 + 13, 1e9 + 16},
                   {1e9 + 10, std::sqrt(30.0), std::sqrt(30.0) / 2, 1e9 + 4, 1e9 + 16});
}

TEST(Statistics, AConstantGroupHasNoSpread) {
  // Adding 0.1 three times gives 0.30000000000000004, and a third of that is 0.10000000000000002,
  // so a mean taken from a plain sum would fail here.
  ExpectStatistics({0.1, 0.1, 0.1}, {0.1, 0, 0, 0.1, 0.1});
}

TEST(Statistics, OneRunHasNoDeviationNorError) {
  ExpectStatistics({-7.5}, {-7.5, kNan, kNan, -7.5, -7.5});
}

TEST(Statistics, ANanMakesEveryResultNan) {
  // Comparisons with NaN are false, so extremes kept by comparison alone could drop it, depending
  // on its place: it comes second here, first below.
  ExpectStatistics({1, kNan, 3}, {kNan, kNan, kNan, kNan, kNan});
  ExpectStatistics({kNan, 1}, {kNan, kNan, kNan, kNan, kNan});
}

TEST(Statistics, AnInfinityIsNeverLeftOut) {
  ExpectStatistics({1, kInf, 2}, {kInf, kNan, kNan, 1, kInf});
  ExpectStatistics({-kInf, 1}, {-kInf, kNan, kNan, -kInf, 1});
  ExpectStatistics({kInf, kInf}, {kInf, kNan, kNan, kInf, kInf});
  // Opposite infinities add up to NaN, yet the least and the greatest are still ordered.
  ExpectStatistics({kInf, -kInf}, {kNan, kNan, kNan, -kInf, kInf});
}

TEST(Statistics, NoValueHasNoResult) { ExpectStatistics({}, {kNan, kNan, kNan, kNan, kNan}); }

}  // namespace
