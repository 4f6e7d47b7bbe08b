#include "text/shortest.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <utility>

#include "text/number.h"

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

// Read with the program's own nearest double, not the C library's strtod:
// MinGW-w64's misreads some digits just below a power of two.
bool ReadsBack(const std::string &text, double value) { return DecimalNumber(text) == value; }

// The significant digits of "d.ddde±x" and its exponent x.
struct Digits {
  std::string digits;
  int exponent = 0;
};

Digits Split(const std::string &scientific) {
  Digits split;
  const std::size_t e = scientific.find('e');
  for (std::size_t i = 0; i < e; ++i) {
    if (scientific[i] != '.') split.digits += scientific[i];
  }
  split.exponent = std::atoi(scientific.c_str() + e + 1);
  return split;
}

// The digits one unit in their last place above: "129" -> "130",
// "999" -> "100" with the exponent one higher.
Digits Above(Digits d) {
  std::size_t i = d.digits.size();
  while (i > 0 && d.digits[i - 1] == '9') d.digits[--i] = '0';
  if (i == 0) {
    d.digits.insert(d.digits.begin(), '1');
    d.digits.pop_back();
    ++d.exponent;
  } else {
    ++d.digits[i - 1];
  }
  return d;
}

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

// The characters of the magnitude `magnitude` > 0 with the digits d.
std::string Laid(const Digits &d, double magnitude) {
  std::string scientific = WithExponent(d);
  if (FixedLength(d) > scientific.size()) return scientific;
  const auto count = static_cast<int>(d.digits.size());
  if (d.exponent < 0)
    return "0." + std::string(static_cast<std::size_t>(-d.exponent - 1), '0') + d.digits;
  // A whole number in fixed form: std::to_chars writes its exact value,
  // whose digits go on past the shortest ones where it has more than 17
  // (1.2345678901234568e+20 as 123456789012345683968); "%.0f" writes it
  // exactly.
  if (count <= d.exponent + 1) return Printed("%.*f", 0, magnitude);
  const std::size_t point = static_cast<std::size_t>(d.exponent) + 1;
  return d.digits.substr(0, point) + '.' + d.digits.substr(point);
}

}  // namespace

std::string ShortestFormByPrinting(double value) {
  const std::string sign = std::signbit(value) ? "-" : "";
  if (std::isnan(value)) return sign + "nan";
  if (std::isinf(value)) return sign + "inf";
  if (value == 0) return sign + "0";
  const double magnitude = std::fabs(value);
  int binary_exponent = 0;
  // A power of two has the double below it half as near as the one above:
  // the nearest digits may lie below, too far, while the next digits above
  // are near enough.
  const bool power_of_two = std::frexp(magnitude, &binary_exponent) == 0.5;
  // 17 significant digits always read back.
  constexpr int kMostDigits = 17;
  Digits found;
  if (!power_of_two) {
    // Rounded to one more digit, a value comes at least as near (the
    // nearer digits are among those of one more): once a count reads
    // back, every greater one does, and the least is found by halving.
    int least = 1;
    int most = kMostDigits;
    std::string read = Printed("%.*e", kMostDigits - 1, magnitude);
    while (least < most) {
      const int count = (least + most) / 2;
      std::string nearest = Printed("%.*e", count - 1, magnitude);
      if (ReadsBack(nearest, magnitude)) {
        most = count;
        read = std::move(nearest);
      } else {
        least = count + 1;
      }
    }
    return sign + Laid(Split(read), magnitude);
  }
  for (int count = 1; count <= kMostDigits; ++count) {
    const std::string nearest = Printed("%.*e", count - 1, magnitude);
    if (ReadsBack(nearest, magnitude)) {
      found = Split(nearest);
      break;
    }
    if (DecimalNumber(nearest).value_or(magnitude) < magnitude) {
      const Digits above = Above(Split(nearest));
      if (ReadsBack(WithExponent(above), magnitude)) {
        found = above;
        break;
      }
    }
  }
  // The first count that reads back has no trailing zero: without it, the
  // same value would have read back with one digit fewer.
  return sign + Laid(found, magnitude);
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
  slot.text = ShortestFormByPrinting(value);
  return slot.text;
}

// std::to_chars with a precision writes what printf writes.
std::string FixedForm(double value, int decimals) { return Printed("%.*f", decimals, value); }

std::string ScientificForm(double value, int decimals) { return Printed("%.*e", decimals, value); }

#endif
