/*
 * Folds each value into a few running figures and flags without keeping it, so results can be read
 * between additions.
 */
#include <cmath>
#include <limits>

#include "study/face_types.h"

namespace {

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

}  // namespace

void Statistics::Add(double value) {
  ++count_;
  if (std::isnan(value)) {
    nan_ = true;
    return;
  }
  // After a leading NaN least_ stays 0 here, but nan_ then hides it.
  if (count_ == 1 || value < least_) least_ = value;
  if (count_ == 1 || value > greatest_) greatest_ = value;
  if (std::isinf(value)) {
    (value > 0 ? above_ : below_) = true;
    return;
  }
  // Counted apart: once a value is not finite, mean_ and squares_ no
  // longer enter any result.
  ++finite_;
  const double delta = value - mean_;
  mean_ += delta / static_cast<double>(finite_);
  // One factor uses the old mean, one the new: 2 then 4 gives delta 2, mean 3, squares 2.
  squares_ += delta * (value - mean_);
}

double Statistics::Mean() const {
  if (count_ == 0 || nan_ || (above_ && below_)) return kNan;
  if (above_) return std::numeric_limits<double>::infinity();
  if (below_) return -std::numeric_limits<double>::infinity();
  return mean_;
}

double Statistics::Deviation() const {
  if (count_ < 2 || nan_ || above_ || below_) return kNan;
  // With no NaN or infinity seen, count_ equals finite_.
  return std::sqrt(squares_ / static_cast<double>(count_ - 1));
}

// With no values this is NaN / 0, still NaN.
double Statistics::Error() const { return Deviation() / std::sqrt(static_cast<double>(count_)); }

double Statistics::Least() const { return count_ == 0 || nan_ ? kNan : least_; }

double Statistics::Greatest() const { return count_ == 0 || nan_ ? kNan : greatest_; }
