#include "picture/axis.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "text/number.h"
#include "text/shortest.h"

namespace {

// 10^k, exact from 10^-22 to 10^22 (where 10^|k| is a double; a division
// of two exact values rounds once), and the nearest double beyond, the
// same in every C library.
double PowerOfTen(int k) {
  if (k < -22 || k > 22) return NearestPowerOfTen(k);
  double power = 1;
  for (int i = 0; i < std::abs(k); ++i) power *= 10;
  return k < 0 ? 1 / power : power;
}

// The k with 10^k <= magnitude < 10^(k+1), or -324 below the least
// double above 0. Before: magnitude is finite.
int Decade(double magnitude) {
  constexpr int kBelowAll = -324;
  if (!(magnitude > 0)) return kBelowAll;
  auto k = static_cast<int>(std::floor(std::log10(magnitude)));
  // log10 may round across a power of ten; the powers themselves decide.
  while (k > -400 && PowerOfTen(k) > magnitude) --k;
  while (k < 400 && PowerOfTen(k + 1) <= magnitude) ++k;
  return k;
}

// `value` in the form the axis uses, with digits down to 10^`lowest` (the
// place its step needs): plainly with as many decimals on every mark, or
// in scientific form without the trailing zeros, the "+" and the
// exponent's leading zeros: "1.5e6", "2e6", and 0 as "0".
std::string Label(double value, int lowest, bool scientific) {
  // 0 as +0, with the digits of the others ("0.0" beside "0.5").
  if (!scientific) return FixedForm(value == 0 ? 0.0 : value, std::max(0, -lowest));
  if (value == 0) return "0";
  const int digits = std::max(1, Decade(std::fabs(value)) - lowest + 1);
  const std::string written = ScientificForm(value, digits - 1);
  const std::size_t e = written.find('e');
  std::string mantissa = written.substr(0, e);
  if (mantissa.find('.') != std::string::npos) {
    mantissa.erase(mantissa.find_last_not_of('0') + 1);
    if (mantissa.back() == '.') mantissa.pop_back();
  }
  const std::string exponent = written.substr(e + 1);
  const bool negative = exponent[0] == '-';
  const std::size_t first = exponent.find_first_not_of("+-0");
  return mantissa + "e" + (negative ? "-" : "") +
         (first == std::string::npos ? "0" : exponent.substr(first));
}

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Labels within these bounds are written plainly.
constexpr double kPlainLeast = 1e-4;
constexpr double kPlainBeyond = 1e6;

bool Plain(double magnitude) { return magnitude >= kPlainLeast && magnitude < kPlainBeyond; }

// The least and the greatest of `values`. Before: at least one.
std::pair<double, double> Bounds(const std::vector<double> &values) {
  const auto [least, greatest] = std::minmax_element(values.begin(), values.end());
  return {*least, *greatest};
}

Axis LinearAxis(double least, double greatest, std::size_t most_ticks, bool whole) {
  if (least == greatest) {
    // A span of a tenth of the value on either side, or of 1 around 0
    // (or where a tenth of the value is too small to be seen).
    const double margin = std::max(std::fabs(least) / 10, whole ? 1.0 : 0.0);
    least = margin > 0 && least - margin < least ? least - margin : least - 1;
    greatest = margin > 0 && greatest + margin > greatest ? greatest + margin : greatest + 1;
  }
  const auto intervals = static_cast<double>(most_ticks - 1);
  // Divided before subtracting, so that a span beyond the doubles stays one.
  const double rough = greatest / intervals - least / intervals;
  int last = Decade(rough);
  if (whole) last = std::max(last, 0);
  // The steps 1, 2, 5 times 10^last, then 10 times: the first that needs no
  // more marks than allowed. Each value is its multiple of the step, formed
  // at once so that no error adds up from mark to mark.
  constexpr int kGreatestPower = 308;  // of a finite double
  for (int power = last; power <= kGreatestPower; ++power) {
    for (const int mantissa : {1, 2, 5}) {
      const auto at = [&](double multiple) {
        return power >= 0 ? multiple * mantissa * PowerOfTen(power)
                          : multiple * mantissa / PowerOfTen(-power);
      };
      const double step = at(1);
      if (!std::isfinite(step)) continue;
      // A value that is a multiple of the step but for the rounding of
      // the quotient (4e-5 / 5e-6 is not quite 8) counts as one: the axis
      // may then miss it by a billionth of a step, which nobody sees.
      constexpr double kSlack = 1e-9;
      const double first = std::floor(least / step + kSlack);
      const double final = std::ceil(greatest / step - kSlack);
      if (final - first > intervals) continue;
      Axis axis;
      axis.low = at(first);
      axis.high = at(final);
      if (!(axis.low < axis.high) || !std::isfinite(axis.low) || !std::isfinite(axis.high)) {
        continue;
      }
      const bool scientific = !Plain(std::max(std::fabs(axis.low), std::fabs(axis.high)));
      // Counted apart from the multiples, which may be too large to step by 1.
      const auto marks = static_cast<int>(final - first);
      for (int i = 0; i <= marks; ++i) {
        const double value = i == marks ? axis.high : at(first + i);
        axis.ticks.push_back({value, Label(value, power, scientific)});
      }
      return axis;
    }
  }
  // Values near the ends of the doubles, where no round step fits: the
  // axis from the least to the greatest, marked at its ends.
  Axis axis;
  axis.low = least;
  axis.high = greatest;
  const int lowest = Decade(std::max(std::fabs(least), std::fabs(greatest))) - 2;
  axis.ticks = {{least, Label(least, lowest, true)}, {greatest, Label(greatest, lowest, true)}};
  return axis;
}

Axis LogarithmicAxis(double least, double greatest, std::size_t most_ticks) {
  // All of one sign: the axis of the magnitudes, turned over when negative.
  const bool negative = greatest < 0;
  const double smallest = negative ? -greatest : least;
  const double largest = negative ? -least : greatest;
  const int first = Decade(smallest);
  int final = Decade(largest);
  if (PowerOfTen(final) < largest || final == first) ++final;
  const double sign = negative ? -1 : 1;
  Axis axis;
  axis.logarithmic = true;
  axis.low = negative ? -PowerOfTen(final) : PowerOfTen(first);
  axis.high = negative ? -PowerOfTen(first) : PowerOfTen(final);
  const int decades = final - first;
  struct Mark {
    double magnitude;
    int last;
    bool labelled;
  };
  std::vector<Mark> marks;
  // An axis of two decades or less gets marks at 2 and 5 times each too.
  constexpr std::size_t kFinerMarks = 7;
  if (decades <= 2 && most_ticks >= kFinerMarks) {
    for (int k = first; k < final; ++k) {
      for (const int mantissa : {1, 2, 5}) {
        // Rounded once, as the literal would be: 5 / 100 is 0.05, where
        // 5 times the double nearest 0.01 need not be.
        const double magnitude = k >= 0 ? mantissa * PowerOfTen(k) : mantissa / PowerOfTen(-k);
        marks.push_back({magnitude, k, true});
      }
    }
    marks.push_back({PowerOfTen(final), final, true});
  } else {
    // Every decade marked where that is not too dense to see, every
    // stride-th labelled.
    constexpr int kMostDecadeMarks = 40;
    const int spaces = static_cast<int>(most_ticks) - 1;
    const int stride = std::max(1, (decades + spaces - 1) / spaces);
    for (int k = first; k <= final; ++k) {
      const bool labelled = (k - first) % stride == 0;
      if (labelled || decades <= kMostDecadeMarks) marks.push_back({PowerOfTen(k), k, labelled});
    }
  }
  bool scientific = false;
  for (const Mark &mark : marks) {
    if (mark.labelled && !Plain(mark.magnitude)) scientific = true;
  }
  for (const Mark &mark : marks) {
    const double value = sign * mark.magnitude;
    axis.ticks.push_back({value, mark.labelled ? Label(value, mark.last, scientific) : ""});
  }
  if (negative) std::reverse(axis.ticks.begin(), axis.ticks.end());
  return axis;
}

}  // namespace

double Axis::Place(double value) const {
  if (!logarithmic) return (value / 2 - low / 2) / (high / 2 - low / 2);
  if (high < 0) {
    // Magnitudes grow toward low.
    if (value >= 0) return kInfinity;
    return (std::log10(-low) - std::log10(-value)) / (std::log10(-low) - std::log10(-high));
  }
  if (value <= 0) return -kInfinity;
  return (std::log10(value) - std::log10(low)) / (std::log10(high) - std::log10(low));
}

bool Logarithmic(const std::vector<double> &values, bool geometric) {
  const auto [least, greatest] = Bounds(values);
  // A factor of 100 between the least and the greatest: two orders of
  // magnitude.
  constexpr double kOrders = 100;
  if (geometric && (least > 0 || greatest < 0)) return true;
  return least > 0 && greatest / least > kOrders;
}

Axis FitAxis(const std::vector<double> &values, bool logarithmic, std::size_t most_ticks,
             bool whole) {
  const auto [least, greatest] = Bounds(values);
  most_ticks = std::max<std::size_t>(most_ticks, 2);
  return logarithmic ? LogarithmicAxis(least, greatest, most_ticks)
                     : LinearAxis(least, greatest, most_ticks, whole);
}
