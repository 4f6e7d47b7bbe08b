// Running statistics of one quantity over the runs of a group, in the
// order the runs come, for a study's summary.
#ifndef PERFEKTGAS_STUDY_STATISTICS_H
#define PERFEKTGAS_STUDY_STATISTICS_H

#include <cstdint>

class Statistics {
 public:
  // Takes one more value. Finite values are gathered by Welford's update,
  // which neither cancels nor overflows where a sum of squares would; the
  // order of the values fixes every bit of the results.
  void Add(double value);

  [[nodiscard]] std::uint64_t Count() const { return count_; }
  // Each is NaN with no value. A NaN among the values makes every result
  // NaN; an infinity makes the mean that infinity (NaN with both signs),
  // and the deviation and the error NaN, as the plain formulas give in
  // IEEE arithmetic.
  [[nodiscard]] double Mean() const;
  // The sample standard deviation, sqrt(sum (x - mean)^2 / (n - 1)): NaN
  // for fewer than two values.
  [[nodiscard]] double Deviation() const;
  // The standard error of the mean, Deviation() / sqrt(n).
  [[nodiscard]] double Error() const;
  [[nodiscard]] double Least() const;
  [[nodiscard]] double Greatest() const;

 private:
  std::uint64_t count_ = 0;
  std::uint64_t finite_ = 0;
  double mean_ = 0;     // of the finite values
  double squares_ = 0;  // sum of squared deviations from mean_, finite values
  double least_ = 0;
  double greatest_ = 0;
  bool nan_ = false;
  bool above_ = false;  // +inf seen
  bool below_ = false;  // -inf seen
};

#endif
