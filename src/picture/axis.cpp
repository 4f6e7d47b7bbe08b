#include "picture/axis.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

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

constexpr double kInfinity = std::numeric_limits<double>::infinity();
// The spacing of the doubles from 1 to 2: 2^-52.
constexpr double kEpsilon = std::numeric_limits<double>::epsilon();

// Numbers within these bounds are written plainly.
constexpr double kPlainLeast = 1e-4;
constexpr double kPlainBeyond = 1e6;

bool Plain(double magnitude) { return magnitude >= kPlainLeast && magnitude < kPlainBeyond; }

// `value` in the form the axis uses, with digits down to 10^`lowest` (the
// place its step needs): plainly with as many decimals on every mark, or
// in scientific form without the trailing zeros, the "+" and the
// exponent's leading zeros: "1.5e6", "2e6", and 0 as "0".
std::string Label(double value, int lowest, bool scientific) {
  if (!scientific) {
    // -0 as +0, with the digits of the others ("0.0" beside "0.5").
    std::string written = FixedForm(value == 0 ? 0.0 : value, std::max(0, -lowest));
    // A value that rounds to 0 at these digits is written "0", unsigned.
    if (written[0] == '-' && written.find_first_not_of("0.", 1) == std::string::npos) {
      written.erase(0, 1);
    }
    return written;
  }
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

// The least and the greatest of `values`. Before: at least one.
std::pair<double, double> Bounds(const std::vector<double> &values) {
  const auto [least, greatest] = std::minmax_element(values.begin(), values.end());
  return {*least, *greatest};
}

// The labels of a linear axis's ticks (values stepping by a multiple of
// 10^`power`), with the offset and the common factor they need: see
// FitAxis.
void LabelLinear(Axis &axis, int power) {
  double greatest = 0;
  for (const Tick &tick : axis.ticks) greatest = std::max(greatest, std::fabs(tick.value));
  const int top = Decade(greatest);
  // Labels of six digits or more: each mark's difference from an offset
  // near the middle, the roundest one that keeps the differences below
  // 1000 steps' powers. 10^(power + 3) always does (the ticks span at most
  // 50 steps' powers and lie within half of 10^(power + 3) of it).
  constexpr int kMostDigits = 5;
  constexpr int kOffsetPlaces = 3;
  double offset = 0;
  int offset_power = power;
  if (top - power >= kMostDigits) {
    const double middle = axis.low / 2 + axis.high / 2;
    for (int p = top + 1; p >= power; --p) {
      const double unit = PowerOfTen(std::abs(p));
      const double candidate =
          p >= 0 ? std::round(middle / unit) * unit : std::round(middle * unit) / unit;
      const double beyond = PowerOfTen(power + kOffsetPlaces);
      if (std::fabs(axis.low - candidate) < beyond && std::fabs(axis.high - candidate) < beyond) {
        offset = candidate;
        offset_power = p;
        break;
      }
    }
  }
  // The differences from the offset are exact: each lies within a factor
  // of 2 of it.
  double residue = 0;
  for (const Tick &tick : axis.ticks) residue = std::max(residue, std::fabs(tick.value - offset));
  // Labels beyond the plain ones: divided by a power of ten, that of the
  // greatest label, or with an offset that of the step (whole labels).
  int factor = 0;
  if (!Plain(residue) && residue != 0) factor = offset != 0 ? power : Decade(residue);
  for (Tick &tick : axis.ticks) {
    const double difference = tick.value - offset;
    const double label =
        factor >= 0 ? difference / PowerOfTen(factor) : difference * PowerOfTen(-factor);
    tick.label = Label(label, power - factor, false);
  }
  if (factor != 0) axis.note = "\u00D7" + Label(PowerOfTen(factor), factor, true);
  if (offset != 0) {
    if (!axis.note.empty()) axis.note += ' ';
    axis.note += (offset < 0 ? "-" : "+") +
                 Label(std::fabs(offset), offset_power, !Plain(std::fabs(offset)));
  }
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
  // The spacing of the doubles at the values: a step of fewer than a few
  // of it would round marks onto each other, or unevenly apart.
  const double magnitude = std::max(std::fabs(least), std::fabs(greatest));
  constexpr double kLeastStepInSpacings = 4;
  const double spacing = magnitude * kEpsilon;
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
      if (!std::isfinite(step) || step < kLeastStepInSpacings * spacing) continue;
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
      // Counted apart from the multiples, which may be too large to step by 1.
      const auto marks = static_cast<int>(final - first);
      for (int i = 0; i <= marks; ++i) {
        axis.ticks.push_back({i == marks ? axis.high : at(first + i), ""});
      }
      LabelLinear(axis, power);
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
    // Every decade marked where that is not too dense to see, and the
    // ends; labelled
    // those whose exponent is a multiple of a round stride (1, 2, 5, 10,
    // 20, 50, ...), the least that keeps to the labels allowed, and the
    // ends where that would leave fewer than two.
    constexpr int kMostDecadeMarks = 40;
    const int spaces = static_cast<int>(most_ticks) - 1;
    const int needed = std::max(1, (decades + spaces - 1) / spaces);
    int stride = 1;
    for (int power = 1; stride < needed; power *= 10) {
      for (const int mantissa : {1, 2, 5}) {
        stride = mantissa * power;
        if (stride >= needed) break;
      }
    }
    const auto multiple = [&](int k) { return k % stride == 0; };
    int multiples = 0;
    for (int k = first; k <= final; ++k) multiples += multiple(k) ? 1 : 0;
    for (int k = first; k <= final; ++k) {
      const bool labelled = multiple(k) || (multiples < 2 && (k == first || k == final));
      if (labelled || decades <= kMostDecadeMarks || k == first || k == final) {
        marks.push_back({PowerOfTen(k), k, labelled});
      }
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

bool Scientific(const Axis &axis) {
  return axis.logarithmic &&
         std::any_of(axis.ticks.begin(), axis.ticks.end(),
                     [](const Tick &tick) { return tick.label.find('e') != std::string::npos; });
}

void WriteScientific(Axis &axis) {
  if (!axis.logarithmic) return;
  for (Tick &tick : axis.ticks) {
    // A mark's value has one significant digit: 1, 2 or 5 times a decade.
    if (!tick.label.empty()) tick.label = Label(tick.value, Decade(std::fabs(tick.value)), true);
  }
}

std::string Number(double value, int significant) {
  if (value == 0) return "0";
  // Rounded once, to the digits asked for; its decade is then that of the
  // rounded value (9.99 to two digits is 10).
  const double rounded = DecimalNumber(ScientificForm(value, significant - 1)).value_or(value);
  const int decade = Decade(std::fabs(rounded));
  std::string written = Label(rounded, decade - significant + 1, !Plain(std::fabs(rounded)));
  // Label gives a plain value every decimal down to its place; the
  // trailing zeros say nothing here.
  if (written.find('e') == std::string::npos && written.find('.') != std::string::npos) {
    written.erase(written.find_last_not_of('0') + 1);
    if (written.back() == '.') written.pop_back();
  }
  return written;
}

std::vector<std::string> ValueLabels(const std::vector<double> &values) {
  constexpr int kMostDigits = 17;  // enough for any double to read back
  constexpr int kFewDigits = 6;
  // The significant digits each value needs to read back.
  std::vector<int> needed;
  for (const double value : values) {
    int digits = 1;
    while (digits < kMostDigits && DecimalNumber(Number(value, digits)) != value) {
      ++digits;
    }
    needed.push_back(digits);
  }
  // By value: rounding keeps the order, so labels alike are neighbours.
  std::vector<std::size_t> order(values.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(),
            [&](std::size_t i, std::size_t k) { return values[i] < values[k]; });
  std::vector<std::string> labels;
  for (int cut = kFewDigits; cut <= kMostDigits; ++cut) {
    labels.clear();
    for (std::size_t i = 0; i < values.size(); ++i) {
      labels.push_back(Number(values[i], std::min(needed[i], cut)));
    }
    // Apart where the values are: two labels alike for two values unlike
    // need more digits.
    bool apart = true;
    for (std::size_t i = 1; i < order.size() && apart; ++i) {
      apart = labels[order[i - 1]] != labels[order[i]] || values[order[i - 1]] == values[order[i]];
    }
    if (apart) break;
  }
  return labels;
}
