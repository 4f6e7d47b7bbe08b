#include "text/number.h"

#include <cstdlib>
#include <limits>

#include "text/nearest.h"

namespace {

bool IsDigit(char character) { return character >= '0' && character <= '9'; }

// The index past the digits of `text` from `at` on.
std::size_t PastDigits(const std::string &text, std::size_t at) {
  while (at < text.size() && IsDigit(text[at])) ++at;
  return at;
}

std::size_t PastSign(const std::string &text, std::size_t at) {
  return at < text.size() && (text[at] == '+' || text[at] == '-') ? at + 1 : at;
}

}  // namespace

std::optional<std::int64_t> WholeNumber(const std::string &text, std::int64_t least,
                                        std::int64_t most) {
  const std::size_t first = PastSign(text, 0);
  if (first == text.size() || PastDigits(text, first) != text.size()) return std::nullopt;
  const bool negative = text[0] == '-';
  // The magnitude, saturated one past 2^63, the greatest a std::int64_t's
  // negative holds: beyond it the value is out of any range anyway.
  constexpr std::uint64_t kMost = std::uint64_t{1} << 63;
  constexpr std::uint64_t kBeyond = kMost + 1;
  std::uint64_t magnitude = 0;
  for (std::size_t at = first; at < text.size(); ++at) {
    const auto digit = static_cast<std::uint64_t>(text[at] - '0');
    magnitude = magnitude > (kBeyond - digit) / 10 ? kBeyond : magnitude * 10 + digit;
  }
  if (magnitude > kMost || (magnitude == kMost && !negative)) return std::nullopt;
  // -(m - 1) - 1 forms -2^63 without forming +2^63.
  const std::int64_t value = magnitude == 0 ? 0
                             : negative     ? -static_cast<std::int64_t>(magnitude - 1) - 1
                                            : static_cast<std::int64_t>(magnitude);
  if (value < least || value > most) return std::nullopt;
  return value;
}

double NearestPowerOfTen(int exponent) {
  const std::string text = "1e" + std::to_string(exponent);
  return NearestDouble(text, std::strtod(text.c_str(), nullptr))
      .value_or(std::numeric_limits<double>::infinity());
}

std::optional<double> DecimalNumber(const std::string &text) {
  std::size_t at = PastSign(text, 0);
  const std::size_t whole = PastDigits(text, at);
  bool digits = whole > at;
  at = whole;
  if (at < text.size() && text[at] == '.') {
    const std::size_t fraction = PastDigits(text, at + 1);
    digits = digits || fraction > at + 1;
    at = fraction;
  }
  if (!digits) return std::nullopt;
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    const std::size_t power = PastSign(text, at + 1);
    at = PastDigits(text, power);
    if (at == power) return std::nullopt;
  }
  if (at != text.size()) return std::nullopt;
  // The text is now one that strtod reads whole, in the "C" locale's
  // numeric conventions, which the program never changes. Its double is
  // the nearest in glibc and musl, but MinGW-w64's strtod rounds some
  // numbers just below a power of two up to it: NearestDouble makes sure,
  // from strtod's double, in one comparison or two.
  return NearestDouble(text, std::strtod(text.c_str(), nullptr));
}
