#include "picture/axis.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "text/number.h"
#include "text/shortest.h"

namespace {

// The decades of the doubles above 0: 10^-324 is the first below the
// least (5e-324), 10^308 the last at or below the greatest (1.8e308). Every
// search over powers of ten below keeps within them, so that it ends
// after at most their count of steps, whatever the values.
constexpr int kLeastDecade = -324;
constexpr int kGreatestDecade = 308;

constexpr double kGreatest = std::numeric_limits<double>::max();
constexpr double kLeast = std::numeric_limits<double>::denorm_min();

// 10^k, exact from 10^-22 to 10^22 (where 10^|k| is a double; a division
// of two exact values rounds once), and the nearest double beyond, the
// same in every C library: 0 below 10^-323, infinite above 10^308. The
// decades of the doubles and one beyond each end are worked out once, as
// the searches below ask for them again and again.
double PowerOfTen(int k) {
  constexpr int kFirst = kLeastDecade - 1;
  constexpr int kLast = kGreatestDecade + 1;
  static const std::vector<double> kPowers = [] {
    std::vector<double> powers;
    for (int decade = kFirst; decade <= kLast; ++decade) {
      if (decade < -22 || decade > 22) {
        powers.push_back(NearestPowerOfTen(decade));
        continue;
      }
      double power = 1;
      for (int i = 0; i < std::abs(decade); ++i) power *= 10;
      powers.push_back(decade < 0 ? 1 / power : power);
    }
    return powers;
  }();
  if (k < kFirst) return 0;
  if (k > kLast) return std::numeric_limits<double>::infinity();
  return kPowers[static_cast<std::size_t>(k - kFirst)];
}

// `value` times 10^k: one product or quotient by PowerOfTen(|k|) where
// that is finite (to 10^308), two or three beyond (a label's digits, from
// a subnormal step, or the values counted in such steps).
double Scaled(double value, int k) {
  constexpr int kStep = kGreatestDecade;
  for (; k > kStep; k -= kStep) value *= PowerOfTen(kStep);
  for (; k < -kStep; k += kStep) value /= PowerOfTen(kStep);
  return k >= 0 ? value * PowerOfTen(k) : value / PowerOfTen(-k);
}

// The double nearest `whole` (a whole number) times 10^k, rounded once,
// as the literal "5e-2" or "2e-323" reads: by arithmetic where 10^|k| is
// exact, else from the decimal. Infinite beyond the greatest double (and
// for a `whole` that is not finite).
double Multiple(double whole, int k) {
  constexpr int kExact = 22;
  if (k >= -kExact && k <= kExact) return k >= 0 ? whole * PowerOfTen(k) : whole / PowerOfTen(-k);
  const std::optional<double> magnitude =
      DecimalNumber(FixedForm(std::fabs(whole), 0) + "e" + std::to_string(k));
  const double value = magnitude.value_or(std::numeric_limits<double>::infinity());
  return whole < 0 ? -value : value;
}

// The k with 10^k <= magnitude < 10^(k+1), within the decades of the
// doubles: kLeastDecade below the least double above 0 (and for 0 and
// NaN), kGreatestDecade above 10^308 (and for infinity).
int Decade(double magnitude) {
  if (!(magnitude > 0)) return kLeastDecade;
  if (magnitude > kGreatest) return kGreatestDecade;
  const double rough = std::floor(std::log10(magnitude));
  auto k =
      static_cast<int>(std::min<double>(std::max<double>(rough, kLeastDecade), kGreatestDecade));
  // log10 may round across a power of ten; the powers themselves decide,
  // a step or two, never past the decades.
  while (k > kLeastDecade && PowerOfTen(k) > magnitude) --k;
  while (k < kGreatestDecade && PowerOfTen(k + 1) <= magnitude) ++k;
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
// FitAxis. A tick marked `unlabelled` keeps no label.
void LabelLinear(Axis &axis, int power, const std::vector<bool> &unlabelled) {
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
    const double beyond = PowerOfTen(power + kOffsetPlaces);
    for (int p = top + 1; p >= power; --p) {
      const double candidate = Multiple(std::round(Scaled(middle, -p)), p);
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
  for (std::size_t i = 0; i < axis.ticks.size(); ++i) {
    Tick &tick = axis.ticks[i];
    if (unlabelled[i]) continue;
    tick.label = Label(Scaled(tick.value - offset, -factor), power - factor, false);
  }
  // The factor from its exponent: 10^-324 is no double.
  if (factor != 0) axis.note = "\u00D71e" + std::to_string(factor);
  if (offset != 0) {
    if (!axis.note.empty()) axis.note += ' ';
    axis.note += (offset < 0 ? "-" : "+") +
                 Label(std::fabs(offset), offset_power, !Plain(std::fabs(offset)));
  }
}

// `value` widened by `margin` (>= 0), down or up, where that stays among
// the doubles and is seen; else by 1, where that is seen; else as it is.
double Widened(double value, double margin, bool down) {
  const double wider = down ? value - margin : value + margin;
  if (margin > 0 && wider != value && std::isfinite(wider)) return wider;
  const double by_one = down ? value - 1 : value + 1;
  return std::isfinite(by_one) ? by_one : value;
}

Axis LinearAxis(double least, double greatest, std::size_t most_ticks, bool whole) {
  if (least == greatest) {
    // A span of a tenth of the value on either side, or of 1 around 0
    // (or where a tenth of the value is too small to be seen); at the
    // greatest double, on the one side within the doubles.
    const double margin = std::max(std::fabs(least) / 10, whole ? 1.0 : 0.0);
    least = Widened(least, margin, true);
    greatest = Widened(greatest, margin, false);
  }
  const auto intervals = static_cast<double>(most_ticks - 1);
  // Divided before subtracting, so that a span beyond the doubles stays
  // one (or, from one end of them to the other, is infinite: Decade takes
  // that as 10^308).
  const double rough = greatest / intervals - least / intervals;
  int last = Decade(rough);
  if (whole) last = std::max(last, 0);
  // The spacing of the doubles at the values, the least subnormal's among
  // them: a step of fewer than a few of it would round marks onto each
  // other, or unevenly apart.
  const double magnitude = std::max(std::fabs(least), std::fabs(greatest));
  constexpr double kLeastStepInSpacings = 4;
  const double spacing = std::max(magnitude * kEpsilon, kLeast);
  // The steps 1, 2, 5 times 10^last, then 10 times, up to the last decade
  // of the doubles: the first that needs no more marks than allowed. Each
  // value is its multiple of the step, formed at once so that no error
  // adds up from mark to mark.
  for (int power = last; power <= kGreatestDecade; ++power) {
    for (const int mantissa : {1, 2, 5}) {
      const auto at = [&](double multiple) { return Multiple(multiple * mantissa, power); };
      const double step = at(1);
      if (!std::isfinite(step) || !(step >= kLeastStepInSpacings * spacing)) continue;
      // A value that is a multiple of the step but for the rounding of
      // the quotient (4e-5 / 5e-6 is not quite 8) counts as one: the axis
      // may then miss it by a billionth of a step, which nobody sees.
      constexpr double kSlack = 1e-9;
      // The values in steps: below 10^-308 the step is a subnormal of few
      // digits, so the values are scaled up instead, to count them against
      // the marks of the exact multiples.
      const auto steps = [&](double value) {
        return step >= DBL_MIN ? value / step : Scaled(value, -power) / mantissa;
      };
      double first = std::floor(steps(least) + kSlack);
      double final = std::ceil(steps(greatest) - kSlack);
      // Where the quotients are near the doubles' own spacing (a step of
      // a few of it), they and the multiples round by a good part of a
      // step, and an end can fall inside the values: it moves out a step.
      if (const double low = at(first); std::isfinite(low) && low > least + kSlack * step) {
        first -= 1;
      }
      if (const double high = at(final); std::isfinite(high) && high < greatest - kSlack * step) {
        final += 1;
      }
      if (!(final - first <= intervals)) continue;
      // An end whose multiple lies beyond the doubles is the greatest
      // double (or its negative), marked but not labelled: two round marks
      // at least are labelled, the other end a step further out for them.
      const bool low_beyond = !std::isfinite(at(first));
      const bool high_beyond = !std::isfinite(at(final));
      if (final - first < 1 + (low_beyond ? 1 : 0) + (high_beyond ? 1 : 0)) {
        if (high_beyond && !low_beyond) first -= 1;
        if (low_beyond && !high_beyond) final += 1;
        if (!(final - first <= intervals)) continue;
      }
      // Counted apart from the multiples, which may be too large to step by 1.
      const auto marks = static_cast<int>(final - first);
      Axis axis;
      std::vector<bool> unlabelled;
      for (int i = 0; i <= marks; ++i) {
        const double value = at(i == marks ? final : first + i);
        const bool beyond = !std::isfinite(value);
        const double mark = beyond ? std::copysign(kGreatest, value) : value;
        // A mark that rounds onto its neighbour is one mark, the round one.
        if (!axis.ticks.empty() && !(mark > axis.ticks.back().value)) {
          if (beyond) continue;
          axis.ticks.pop_back();
          unlabelled.pop_back();
        }
        axis.ticks.push_back({mark, ""});
        unlabelled.push_back(beyond);
      }
      if (axis.ticks.size() < 2) continue;
      axis.low = axis.ticks.front().value;
      axis.high = axis.ticks.back().value;
      LabelLinear(axis, power, unlabelled);
      return axis;
    }
  }
  // Values near the ends of the doubles, where no round step fits: the
  // axis from the least to the greatest, marked at its ends, labelled in
  // the digits that tell them apart.
  Axis axis;
  axis.low = least;
  axis.high = greatest;
  const std::vector<std::string> labels = ValueLabels({least, greatest});
  axis.ticks = {{least, labels[0]}, {greatest, labels[1]}};
  return axis;
}

// The end of a logarithmic axis at the decade k (of the magnitudes): 10^k,
// or, beyond the doubles, the least double above 0 and the greatest.
double DecadeEnd(int k) { return std::min(std::max(PowerOfTen(k), kLeast), kGreatest); }

// The place of the last digit of a logarithmic axis's label: its decade,
// one digit, but at the greatest double, two ("1.8e308": "2e308" would
// stand for no double).
int LabelPlace(double magnitude) {
  return magnitude == kGreatest ? kGreatestDecade - 1 : Decade(magnitude);
}

Axis LogarithmicAxis(double least, double greatest, std::size_t most_ticks) {
  // All of one sign: the axis of the magnitudes, turned over when negative.
  const bool negative = greatest < 0;
  const double smallest = negative ? -greatest : least;
  const double largest = negative ? -least : greatest;
  // From kLeastDecade to kGreatestDecade + 1 (the ends beyond the doubles
  // are DecadeEnd's).
  const int first = Decade(smallest);
  int final = Decade(largest);
  if (PowerOfTen(final) < largest || final == first) ++final;
  const double sign = negative ? -1 : 1;
  Axis axis;
  axis.logarithmic = true;
  axis.low = negative ? -DecadeEnd(final) : DecadeEnd(first);
  axis.high = negative ? -DecadeEnd(first) : DecadeEnd(final);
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
        // 5 times the double nearest 0.01 need not be; 10^k itself is the
        // axis's end.
        const double magnitude = Multiple(mantissa, k);
        // From the least double above 0 up, below the top end (2e308 is
        // beyond the doubles, 2e-324 below them, 5e-324 the least).
        if (!(magnitude > (marks.empty() ? 0 : marks.back().magnitude))) continue;
        if (!(magnitude < DecadeEnd(final))) continue;
        marks.push_back({magnitude, k, true});
      }
    }
    const double end = DecadeEnd(final);
    marks.push_back({end, LabelPlace(end), true});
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
        const double magnitude = DecadeEnd(k);
        marks.push_back({magnitude, LabelPlace(magnitude), labelled});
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
  if (!logarithmic) {
    // Halved where the span could pass the greatest double; whole below,
    // where halving a subnormal would lose its last bit (and could make
    // the span 0).
    constexpr double kHalf = kGreatest / 2;
    if (std::fabs(low) <= kHalf && std::fabs(high) <= kHalf) return (value - low) / (high - low);
    return (value / 2 - low / 2) / (high / 2 - low / 2);
  }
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
    // A mark's value has one significant digit: 1, 2 or 5 times a decade
    // (two at the greatest double).
    if (!tick.label.empty())
      tick.label = Label(tick.value, LabelPlace(std::fabs(tick.value)), true);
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
