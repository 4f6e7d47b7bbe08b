#include "text/shortest.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <utility>

// Whether the standard library writes doubles with std::to_chars: libstdc++
// from GCC 11 on, libc++ from 14 on. libc++ 13 (the web page's) declares
// only the integer overloads.
#if defined(_LIBCPP_VERSION)
#define PERFEKTGAS_TO_CHARS_DOUBLE (_LIBCPP_VERSION >= 14000)
#elif defined(_GLIBCXX_RELEASE)
#define PERFEKTGAS_TO_CHARS_DOUBLE (_GLIBCXX_RELEASE >= 11)
#else
#define PERFEKTGAS_TO_CHARS_DOUBLE 0
#endif

namespace {

// Room for any of the forms below: 17 digits, a sign, a point and an
// exponent, or up to 309 digits of a whole number and 100 decimals.
constexpr int kRoom = 420;

// printf's characters for `format` with `decimals` digits after the point;
// the classic locale's point, which the program never changes.
std::string Printed(const char *format, int decimals, double value) {
  char text[kRoom];
  const int length = std::snprintf(text, sizeof text, format, decimals, value);
  if (length < 0) return {};
  if (length < kRoom) return {text, static_cast<std::size_t>(length)};
  // More than the room (only beyond the precondition's decimals): printed
  // again into a text of its length.
  std::string longer(static_cast<std::size_t>(length) + 1, '\0');
  std::snprintf(longer.data(), longer.size(), format, decimals, value);
  longer.pop_back();
  return longer;
}

// The significant digits of "d.ddde±x" and its exponent x.
struct Digits {
  std::string digits;
  int exponent = 0;
};

std::string WithExponent(const Digits &d) {
  std::string text(1, d.digits[0]);
  if (d.digits.size() > 1) text += '.' + d.digits.substr(1);
  const int magnitude = std::abs(d.exponent);
  text += d.exponent < 0 ? "e-" : "e+";
  if (magnitude < 10) text += '0';
  return text + std::to_string(magnitude);
}

// The fixed form of d, the digits as they are; a whole number is written
// with all its own digits instead (see below), which has the same length.
std::size_t FixedLength(const Digits &d) {
  const auto count = static_cast<int>(d.digits.size());
  const int length = d.exponent < 0            ? count + 1 - d.exponent  // "0." zeros digits
                     : count <= d.exponent + 1 ? d.exponent + 1
                                               : count + 1;
  return static_cast<std::size_t>(length);
}

// The exact digits of the whole number `magnitude`, as "%.0f" writes them.
std::string WholeDigits(double magnitude) {
  // Below 2^64 the whole number is its own integer.
  if (magnitude < 0x1p64) return std::to_string(static_cast<std::uint64_t>(magnitude));
  return Printed("%.*f", 0, magnitude);
}

// The characters of the magnitude `magnitude` > 0 with the digits d.
std::string Laid(const Digits &d, double magnitude) {
  std::string scientific = WithExponent(d);
  if (FixedLength(d) > scientific.size()) return scientific;
  const auto count = static_cast<int>(d.digits.size());
  if (d.exponent < 0)
    return "0." + std::string(static_cast<std::size_t>(-d.exponent - 1), '0') + d.digits;
  // A whole number in fixed form: std::to_chars writes its exact value,
  // whose digits go on past the shortest ones where it has more than 17
  // (1.2345678901234568e+20 as 123456789012345683968).
  if (count <= d.exponent + 1) return WholeDigits(magnitude);
  const std::size_t point = static_cast<std::size_t>(d.exponent) + 1;
  return d.digits.substr(0, point) + '.' + d.digits.substr(point);
}

// A whole number >= 0 of up to kLimbs 32-bit limbs, least significant
// first, `size` of them in use (none for zero): enough for every double
// scaled by the powers of two and ten below (some 1140 bits).
class Whole {
 public:
  static constexpr int kLimbs = 40;

  explicit Whole(std::uint64_t value) {
    limbs_[0] = static_cast<std::uint32_t>(value);
    limbs_[1] = static_cast<std::uint32_t>(value >> 32);
    size_ = limbs_[1] != 0 ? 2 : limbs_[0] != 0 ? 1 : 0;
  }

  // 2^power.
  static Whole PowerOfTwo(int power) {
    Whole x(0);
    x.limbs_[power / 32] = std::uint32_t{1} << (power % 32);
    x.size_ = power / 32 + 1;
    return x;
  }

  void ShiftLeft(int bits) {
    const int limbs = bits / 32;
    const int rest = bits % 32;
    if (size_ == 0) return;
    if (rest != 0) {
      limbs_[size_] = 0;
      for (int i = size_; i > 0; --i) {
        limbs_[i] = (limbs_[i] << rest) | (limbs_[i - 1] >> (32 - rest));
      }
      limbs_[0] <<= rest;
      ++size_;
    }
    if (limbs != 0) {
      for (int i = size_ - 1; i >= 0; --i) limbs_[i + limbs] = limbs_[i];
      for (int i = 0; i < limbs; ++i) limbs_[i] = 0;
      size_ += limbs;
    }
    Trim();
  }

  void Multiply(std::uint32_t factor) {
    std::uint64_t carry = 0;
    for (int i = 0; i < size_; ++i) {
      carry += std::uint64_t{limbs_[i]} * factor;
      limbs_[i] = static_cast<std::uint32_t>(carry);
      carry >>= 32;
    }
    if (carry != 0) limbs_[size_++] = static_cast<std::uint32_t>(carry);
  }

  void MultiplyByPowerOfTen(int power) {
    for (; power >= 9; power -= 9) Multiply(1000000000);
    constexpr std::uint32_t kPowers[] = {1,      10,      100,      1000,     10000,
                                         100000, 1000000, 10000000, 100000000};
    if (power > 0) Multiply(kPowers[power]);
  }

  // Before: *this >= y.
  void Subtract(const Whole &y) {
    std::int64_t borrow = 0;
    for (int i = 0; i < size_; ++i) {
      borrow += std::int64_t{limbs_[i]} - (i < y.size_ ? std::int64_t{y.limbs_[i]} : 0);
      limbs_[i] = static_cast<std::uint32_t>(borrow);
      borrow = borrow < 0 ? -1 : 0;
    }
    Trim();
  }

  // -1, 0 or 1 as x + y is less than, equal to or greater than z.
  friend int CompareSum(const Whole &x, const Whole &y, const Whole &z) {
    const int size = std::max(x.size_, y.size_);
    if (size + 1 < z.size_) return -1;
    std::uint32_t sum[kLimbs + 1] = {};
    std::uint64_t carry = 0;
    for (int i = 0; i < size; ++i) {
      carry += std::uint64_t{x.Limb(i)} + y.Limb(i);
      sum[i] = static_cast<std::uint32_t>(carry);
      carry >>= 32;
    }
    sum[size] = static_cast<std::uint32_t>(carry);
    for (int i = std::max(size, z.size_); i >= 0; --i) {
      const std::uint32_t left = i <= size ? sum[i] : 0;
      const std::uint32_t right = z.Limb(i);
      if (left != right) return left < right ? -1 : 1;
    }
    return 0;
  }

  friend int Compare(const Whole &x, const Whole &y) {
    if (x.size_ != y.size_) return x.size_ < y.size_ ? -1 : 1;
    for (int i = x.size_ - 1; i >= 0; --i) {
      if (x.limbs_[i] != y.limbs_[i]) return x.limbs_[i] < y.limbs_[i] ? -1 : 1;
    }
    return 0;
  }

 private:
  [[nodiscard]] std::uint32_t Limb(int i) const { return i < size_ ? limbs_[i] : 0; }
  void Trim() {
    while (size_ > 0 && limbs_[size_ - 1] == 0) --size_;
  }

  std::uint32_t limbs_[kLimbs + 1] = {};
  int size_ = 0;
};

// The shortest digits of `magnitude` > 0, finite: the fewest significant
// digits whose decimal lies within the doubles' rounding interval around
// it (its ends in it where its significand is even, as the nearest double
// of a tie is the even one), of those the nearest to it, a tie to the even
// digit. Generated one by one as the exact value's own digits, in whole
// numbers: value = r / s × 10^k, the interval's ends (r - low) / s and
// (r + high) / s, until the digits so far, or they one unit higher, lie
// within it.
Digits ShortestDigits(double magnitude) {
  int binary = 0;
  const double fraction = std::frexp(magnitude, &binary);
  // magnitude = significand × 2^exponent, significand < 2^53 whole.
  auto significand = static_cast<std::uint64_t>(std::ldexp(fraction, 53));
  int exponent = binary - 53;
  if (exponent < -1074) {  // subnormal: the least exponent, fewer bits
    significand >>= -1074 - exponent;
    exponent = -1074;
  }
  const bool inclusive = significand % 2 == 0;
  // Above a power of two (not a subnormal's) the double below is half as
  // near as the one above: the interval's lower half is half as wide.
  const bool narrower_below = significand == std::uint64_t{1} << 52 && exponent > -1074;
  // In units of 2^(exponent - 2): value 4 × significand, the ends 2 units
  // away, or 1 below a power of two.
  Whole r(significand << 2);
  Whole s(1);
  Whole high(2);
  Whole low(narrower_below ? 1 : 2);
  if (exponent >= 2) {
    r.ShiftLeft(exponent - 2);
    high.ShiftLeft(exponent - 2);
    low.ShiftLeft(exponent - 2);
  } else {
    s = Whole::PowerOfTwo(2 - exponent);
  }
  // 10^(k - 1) <= magnitude < 10^k about; corrected below.
  int k = static_cast<int>(std::ceil(std::log10(magnitude)));
  if (k >= 0) {
    s.MultiplyByPowerOfTen(k);
  } else {
    r.MultiplyByPowerOfTen(-k);
    high.MultiplyByPowerOfTen(-k);
    low.MultiplyByPowerOfTen(-k);
  }
  // The least k at which 10^k lies above the interval: the digits start
  // at 10^(k - 1).
  const auto above = [&](int side) { return inclusive ? side < 0 : side <= 0; };
  while (!above(CompareSum(r, high, s))) {
    s.Multiply(10);
    ++k;
  }
  for (;;) {
    // Whether the interval's top lies below 10^(k - 1) too.
    Whole r10 = r;
    Whole high10 = high;
    r10.Multiply(10);
    high10.Multiply(10);
    if (!above(CompareSum(r10, high10, s))) break;
    r = r10;
    high = high10;
    low.Multiply(10);
    --k;
  }
  Digits found;
  found.exponent = k - 1;
  for (;;) {
    r.Multiply(10);
    high.Multiply(10);
    low.Multiply(10);
    int digit = 0;
    while (Compare(r, s) >= 0) {
      r.Subtract(s);
      ++digit;
    }
    // The digits so far within the interval's bottom, or they one unit
    // higher within its top.
    const int below = Compare(r, low);
    const bool down = inclusive ? below <= 0 : below < 0;
    const int up_side = CompareSum(r, high, s);
    const bool up = inclusive ? up_side >= 0 : up_side > 0;
    if (!down && !up) {
      found.digits += static_cast<char>('0' + digit);
      continue;
    }
    if (down && up) {
      // The nearer: 2r against s.
      const int side = CompareSum(r, r, s);
      if (side > 0 || (side == 0 && digit % 2 == 1)) ++digit;
    } else if (up) {
      ++digit;
    }
    found.digits += static_cast<char>('0' + digit);
    return found;
  }
}

}  // namespace

std::string ShortestFormOwn(double value) {
  const std::string sign = std::signbit(value) ? "-" : "";
  if (std::isnan(value)) return sign + "nan";
  if (std::isinf(value)) return sign + "inf";
  if (value == 0) return sign + "0";
  const double magnitude = std::fabs(value);
  return sign + Laid(ShortestDigits(magnitude), magnitude);
}

#if PERFEKTGAS_TO_CHARS_DOUBLE

std::string ShortestForm(double value) {
  // The longest, "-2.2250738585072014e-308", has 24 characters; a whole
  // number in fixed form has at most as many as its scientific form.
  char text[32];
  return {text, std::to_chars(std::begin(text), std::end(text), value).ptr};
}

std::string FixedForm(double value, int decimals) {
  char text[kRoom];
  return {text,
          std::to_chars(std::begin(text), std::end(text), value, std::chars_format::fixed, decimals)
              .ptr};
}

std::string ScientificForm(double value, int decimals) {
  char text[kRoom];
  return {text, std::to_chars(std::begin(text), std::end(text), value,
                              std::chars_format::scientific, decimals)
                    .ptr};
}

#else

std::string ShortestForm(double value) {
  // Printing is slow here, and a face writes each double of a row twice
  // (the page: in its CSV and in its JSON Lines), one row after another:
  // the last texts found are kept, each thread its own, and a double among
  // them is written from them. A row of a summary writes 18 doubles.
  struct Found {
    std::uint64_t bits = 0;
    std::string text;  // empty: nothing kept here yet
  };
  constexpr std::size_t kKept = 32;
  thread_local std::array<Found, kKept> found;
  thread_local std::size_t next = 0;
  std::uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  for (const Found &kept : found) {
    if (kept.bits == bits && !kept.text.empty()) return kept.text;
  }
  Found &slot = found[next];
  next = (next + 1) % kKept;
  slot.bits = bits;
  slot.text = ShortestFormOwn(value);
  return slot.text;
}

// std::to_chars with a precision writes what printf writes.
std::string FixedForm(double value, int decimals) { return Printed("%.*f", decimals, value); }

std::string ScientificForm(double value, int decimals) { return Printed("%.*e", decimals, value); }

#endif
