#include "text/nearest.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// A whole number >= 0 of any size, 32 bits a limb, the least first.
class Whole {
 public:
  explicit Whole(std::uint64_t value) {
    for (; value != 0; value >>= 32) limbs_.push_back(static_cast<std::uint32_t>(value));
  }

  // This times `factor` plus `addend`.
  void MultiplyAdd(std::uint32_t factor, std::uint32_t addend) {
    std::uint64_t carry = addend;
    for (std::uint32_t &limb : limbs_) {
      carry += std::uint64_t{limb} * factor;
      limb = static_cast<std::uint32_t>(carry);
      carry >>= 32;
    }
    if (carry != 0) limbs_.push_back(static_cast<std::uint32_t>(carry));
  }

  // This times 5^power.
  void TimesPowerOfFive(std::int64_t power) {
    constexpr std::uint32_t kFiveTo13 = 1220703125;  // the greatest power of 5 below 2^32
    for (; power >= 13; power -= 13) MultiplyAdd(kFiveTo13, 0);
    for (; power > 0; --power) MultiplyAdd(5, 0);
  }

  // This times 2^power.
  void TimesPowerOfTwo(std::int64_t power) {
    const auto limbs = static_cast<std::size_t>(power / 32);
    const auto bits = static_cast<unsigned>(power % 32);
    if (bits != 0) {
      std::uint32_t carry = 0;
      for (std::uint32_t &limb : limbs_) {
        const std::uint32_t next = limb >> (32 - bits);
        limb = (limb << bits) | carry;
        carry = next;
      }
      if (carry != 0) limbs_.push_back(carry);
    }
    limbs_.insert(limbs_.begin(), limbs, 0);
  }

  // -1, 0 or 1 as a is below, equal to or above b.
  friend int Compare(const Whole &a, const Whole &b) {
    if (a.limbs_.size() != b.limbs_.size()) return a.limbs_.size() < b.limbs_.size() ? -1 : 1;
    for (std::size_t i = a.limbs_.size(); i-- > 0;) {
      if (a.limbs_[i] != b.limbs_[i]) return a.limbs_[i] < b.limbs_[i] ? -1 : 1;
    }
    return 0;
  }

 private:
  std::vector<std::uint32_t> limbs_;  // no leading zero limb: 0 has none
};

// A decimal number's magnitude as digits * 10^exponent.
struct Decimal {
  std::string digits;  // significant digits, no leading zero; empty for 0
  std::int64_t exponent = 0;
};

// Significant digits enough to place any number among the doubles: a
// midpoint between two doubles has at most 767, so a number with more
// compares as its first kKept digits and a 1 after them (its rest not all
// zeros) or as those digits (its rest all zeros).
constexpr std::size_t kKept = 800;

Decimal Parse(const std::string &text) {
  Decimal number;
  std::size_t at = text.empty() || (text[0] != '+' && text[0] != '-') ? 0 : 1;
  bool point = false;
  bool dropped = false;  // a nonzero digit past kKept
  for (; at < text.size() && text[at] != 'e' && text[at] != 'E'; ++at) {
    const char character = text[at];
    if (character == '.') {
      point = true;
      continue;
    }
    if (number.digits.empty() && character == '0') {
      if (point) --number.exponent;
      continue;
    }
    if (number.digits.size() < kKept) {
      number.digits += character;
      if (point) --number.exponent;
    } else {
      dropped = dropped || character != '0';
      if (!point) ++number.exponent;
    }
  }
  if (dropped) {
    number.digits += '1';
    --number.exponent;
  }
  if (at < text.size()) {
    ++at;
    const bool down = at < text.size() && text[at] == '-';
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    // Saturated far beyond where any number is 0 or beyond every double.
    constexpr std::int64_t kFar = std::int64_t{1} << 40;
    std::int64_t power = 0;
    for (; at < text.size(); ++at) power = std::min(power * 10 + (text[at] - '0'), kFar);
    number.exponent += down ? -power : power;
  }
  // Trailing zeros of the digits belong to the exponent.
  while (!number.digits.empty() && number.digits.back() == '0') {
    number.digits.pop_back();
    ++number.exponent;
  }
  return number;
}

// -1, 0 or 1 as the number is below, at or above odd * 2^power.
int Against(const Decimal &number, std::uint64_t odd, std::int64_t power) {
  Whole left(0);
  for (const char digit : number.digits) {
    left.MultiplyAdd(10, static_cast<std::uint32_t>(digit - '0'));
  }
  Whole right(odd);
  // digits * 5^e * 2^e against odd * 2^power: the powers of 5 go to the
  // side where e is positive, the powers of two to the side with fewer.
  if (number.exponent >= 0) {
    left.TimesPowerOfFive(number.exponent);
  } else {
    right.TimesPowerOfFive(-number.exponent);
  }
  if (number.exponent >= power) {
    left.TimesPowerOfTwo(number.exponent - power);
  } else {
    right.TimesPowerOfTwo(power - number.exponent);
  }
  return Compare(left, right);
}

// A double > 0 as mantissa * 2^power, the mantissa a whole number below 2^53.
struct Binary {
  std::uint64_t mantissa;
  std::int64_t power;
};

Binary BinaryOf(double magnitude) {
  int exponent = 0;
  const double fraction = std::frexp(magnitude, &exponent);
  // The least subnormal's power, 2^-1074, is the least any double needs.
  const int power = std::max(exponent - 53, -1074);
  return {static_cast<std::uint64_t>(std::ldexp(fraction, exponent - power)), power};
}

// Where the number lies against the double of the bit pattern `bits`
// (from 0 up to that of the greatest double, 0x7FEFFFFFFFFFFFFF): -1 below
// its interval, the numbers that round to it, 0 within it, 1 above it.
// The intervals of the doubles in the order of their bit patterns follow
// each other, so the sign only rises with the bits.
int Side(const Decimal &number, std::uint64_t bits) {
  double magnitude = 0;
  std::memcpy(&magnitude, &bits, sizeof magnitude);
  if (magnitude == 0) {
    // Up to 2^-1075, half the least subnormal, it is 0; at it, the tie goes
    // to 0, which is even.
    return Against(number, 1, -1075) <= 0 ? 0 : 1;
  }
  const Binary binary = BinaryOf(magnitude);
  const bool even = binary.mantissa % 2 == 0;
  // The midpoint above, (2m + 1) * 2^(p - 1), and the one below; below a
  // power of two (m = 2^52, not the least normal) the double below is
  // half as far: (4m - 1) * 2^(p - 2). At a midpoint, the even one takes it.
  const int above = Against(number, 2 * binary.mantissa + 1, binary.power - 1);
  if (above > 0 || (above == 0 && !even)) return 1;
  const bool narrower = binary.mantissa == std::uint64_t{1} << 52 && binary.power > -1074;
  const int below = narrower ? Against(number, 4 * binary.mantissa - 1, binary.power - 2)
                             : Against(number, 2 * binary.mantissa - 1, binary.power - 1);
  return below < 0 || (below == 0 && !even) ? -1 : 0;
}

}  // namespace

std::optional<double> NearestDouble(const std::string &text, double guess) {
  const bool negative = !text.empty() && text[0] == '-';
  const Decimal number = Parse(text);
  const double sign = negative ? -1.0 : 1.0;
  if (number.digits.empty()) return sign * 0.0;
  // Its digits' count plus its exponent places the number within a factor
  // of 10: far below half the least subnormal (2^-1075, about 2.5e-324) it
  // is 0, far above the greatest double (below 1.8e308), beyond.
  const auto places = static_cast<std::int64_t>(number.digits.size()) + number.exponent;
  if (places < -330) return sign * 0.0;
  if (places > 310) return std::nullopt;
  constexpr double kMost = std::numeric_limits<double>::max();
  std::uint64_t most = 0;
  std::memcpy(&most, &kMost, sizeof most);
  if (Side(number, most) > 0) return std::nullopt;
  // From the guess's bit pattern, steps of 1, 2, 4, ... toward the number
  // until one passes it, then halving between the last two: a guess a few
  // doubles off takes a few comparisons, the worst some 130.
  const double start = std::isfinite(guess) ? std::min(std::fabs(guess), kMost) : kMost;
  std::uint64_t at = 0;
  std::memcpy(&at, &start, sizeof at);
  const int side = Side(number, at);
  std::uint64_t low = at;  // the number's double is from low to high
  std::uint64_t high = at;
  if (side > 0) {
    for (std::uint64_t step = 1;; step *= 2) {
      low = high + 1;
      high = step < most - low ? low + step : most;
      if (Side(number, high) <= 0) break;
    }
  } else if (side < 0) {
    for (std::uint64_t step = 1;; step *= 2) {
      high = low - 1;
      low = step < high ? high - step : 0;
      if (Side(number, low) >= 0) break;
    }
  }
  // Before each halving: Side(low - 1) < 0 or low = 0, Side(high + 1) > 0 or
  // high = most, and the number's double among low..high.
  while (low < high) {
    const std::uint64_t middle = low + (high - low) / 2;
    const int middle_side = Side(number, middle);
    if (middle_side == 0) {
      low = middle;
      high = middle;
    } else if (middle_side > 0) {
      low = middle + 1;
    } else {
      high = middle - 1;
    }
  }
  double magnitude = 0;
  std::memcpy(&magnitude, &low, sizeof magnitude);
  return sign * magnitude;
}
