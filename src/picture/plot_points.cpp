/*
 * Reduces the slice of a shared value array that a Point marks by `first` and `count` to a mean, a
 * deviation and the dots to draw; the slice must lie within the array, as neither function checks
 * it.
 */
#include "picture/plot_points.h"

#include <algorithm>
#include <cmath>

void MeanAndSpread(Point &point, const std::vector<double> &all) {
  if (point.count == 0) return;
  const auto begin = all.begin() + static_cast<std::ptrdiff_t>(point.first);
  const auto end = begin + static_cast<std::ptrdiff_t>(point.count);
  double mean = 0;
  double seen = 0;
  for (auto value = begin; value != end; ++value) {
    // Halved where the difference passes the greatest double (values of
    // both signs near it): the mean lies between the values, so is finite.
    const double difference = *value - mean;
    // For 2, 4 and 9 the mean runs 2, 3, 5; no sum is kept that could overflow.
    ++seen;
    mean += std::isfinite(difference) ? difference / seen : (*value / 2 - mean / 2) / seen * 2;
  }
  point.mean = mean;
  if (point.count < 2) return;
  double largest = 0;
  for (auto value = begin; value != end; ++value) {
    largest = std::max(largest, std::fabs(*value - mean));
  }
  // Dividing by either would give NaN: 0/0 for equal values, infinity/infinity for a spread too
  // great.
  if (largest == 0 || !std::isfinite(largest)) {
    point.deviation = largest;
    return;
  }
  double squares = 0;
  for (auto value = begin; value != end; ++value) {
    const double scaled = (*value - mean) / largest;
    squares += scaled * scaled;
  }
  point.deviation = largest * std::sqrt(squares / static_cast<double>(point.count - 1));
}

std::vector<double> Dotted(const Point &point, const std::vector<double> &all) {
  const auto begin = all.begin() + static_cast<std::ptrdiff_t>(point.first);
  std::vector<double> values(begin, begin + static_cast<std::ptrdiff_t>(point.count));
  if (values.size() <= kMostDots) return values;
  std::sort(values.begin(), values.end());
  std::vector<double> dotted;
  for (std::size_t k = 0; k < kMostDots; ++k) {
    // Multiplied before dividing, so the last index is exact: 21 values give 0 to 18, then 20.
    dotted.push_back(values[k * (values.size() - 1) / (kMostDots - 1)]);
  }
  return dotted;
}
