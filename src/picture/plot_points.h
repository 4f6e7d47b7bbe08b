// The points of a picture's panel: the runs at one x on one curve, with
// the mean, the spread and the dots drawn of their values.
#ifndef PERFEKTGAS_PICTURE_PLOT_POINTS_H
#define PERFEKTGAS_PICTURE_PLOT_POINTS_H

#include <cstddef>
#include <limits>
#include <vector>

// The runs at one x on one curve, in one panel. Their finite values are
// [first, first + count) of the panel's values, in the order of the runs.
struct Point {
  double x = 0;
  std::size_t curve = 0;
  std::size_t first = 0;
  std::size_t count = 0;
  // Its values at the program's clamps, which are not among the finite
  // values: at the greatest (2147483647) and at the least (-2147483648).
  std::size_t clamped_high = 0;
  std::size_t clamped_low = 0;
  double mean = std::numeric_limits<double>::quiet_NaN();  // of the values; NaN without any
  // The sample standard deviation; NaN with fewer than two values.
  double deviation = std::numeric_limits<double>::quiet_NaN();
};

// Sets the mean and the sample standard deviation of `point`'s values (of
// `all`, which holds them), by two passes; the mean is finite for any
// finite values, and the deviations are scaled by the largest so that no
// square overflows or vanishes (their spread may still pass the greatest
// double: then the deviation is infinite). Before: both are
// NaN, as a Point starts.
void MeanAndSpread(Point &point, const std::vector<double> &all);

// The values of a point drawn as dots: all of them, or where there are
// more than kMostDots, that many spread evenly over their order, the least
// and the greatest among them, so that the dots keep the values' spread.
constexpr std::size_t kMostDots = 20;

// The values of `point` (of `all`, which holds them) that are drawn as
// dots: in the order of the runs where all are, else sorted.
std::vector<double> Dotted(const Point &point, const std::vector<double> &all);

#endif
