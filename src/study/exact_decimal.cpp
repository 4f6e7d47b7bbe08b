/*
 * Does school arithmetic on vectors of decimal digits, lowest place first, and builds scaled
 * numbers on it by bringing both operands to a common power of ten. Results pass through Trim or
 * Normalized, because comparison by length and the rounding upward both rely on there being no
 * spare zeros. Quotient and Power cut their results to a given precision through Rounded, always
 * to the side the caller chose. Text enters by ParseDecimal and leaves by Plain or Scientific, the
 * latter also being the way to a double.
 */
#include "study/exact_decimal.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "text/nearest.h"

namespace exact {

void Trim(Digits &digits) {
  while (!digits.empty() && digits.back() == 0) digits.pop_back();
}

// More digits mean a greater number only because neither operand has zeros at its top end.
int CompareDigits(const Digits &x, const Digits &y) {
  if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
  for (std::size_t i = x.size(); i-- > 0;) {
    if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
  }
  return 0;
}

// The loop runs on while a carry is left: 95 + 7 gives the digits 2, 0 and then 1 from the carry
// alone, which is 102.
Digits AddDigits(const Digits &x, const Digits &y) {
  Digits sum;
  unsigned carry = 0;
  for (std::size_t i = 0; i < std::max(x.size(), y.size()) || carry != 0; ++i) {
    const unsigned digit = carry + (i < x.size() ? x[i] : 0u) + (i < y.size() ? y[i] : 0u);
    sum.push_back(static_cast<std::uint8_t>(digit % 10));
    carry = digit / 10;
  }
  Trim(sum);
  return sum;
}

// Stops as soon as y is used up and nothing is borrowed. 102 - 7 gives 5, 9, 0 from the lowest
// place, and Trim drops the 0 to leave 95.
void SubtractDigits(Digits &x, const Digits &y) {
  int borrow = 0;
  for (std::size_t i = 0; i < x.size() && (i < y.size() || borrow != 0); ++i) {
    int digit = x[i] - borrow - (i < y.size() ? y[i] : 0);
    borrow = digit < 0 ? 1 : 0;
    x[i] = static_cast<std::uint8_t>(digit + 10 * borrow);
  }
  Trim(x);
}

Digits MultiplyDigits(const Digits &x, const Digits &y) {
  if (x.empty() || y.empty()) return {};
  // Each place gathers at most 81 per digit of the shorter factor before
  // the carries: far below the range of 64 bits for any text a list holds.
  std::vector<std::uint64_t> places(x.size() + y.size(), 0);
  for (std::size_t i = 0; i < x.size(); ++i) {
    for (std::size_t j = 0; j < y.size(); ++j) places[i + j] += std::uint64_t{x[i]} * y[j];
  }
  Digits product(places.size() + 1, 0);
  std::uint64_t carry = 0;
  for (std::size_t i = 0; i < places.size(); ++i) {
    const std::uint64_t place = places[i] + carry;
    product[i] = static_cast<std::uint8_t>(place % 10);
    carry = place / 10;
  }
  for (std::size_t i = places.size(); carry != 0; ++i, carry /= 10) {
    if (i == product.size()) product.push_back(0);
    product[i] = static_cast<std::uint8_t>(carry % 10);
  }
  Trim(product);
  return product;
}

// Zero stays without digits; padding it would make a row of zeros that CompareDigits takes for a
// large number.
Digits Shifted(const Digits &digits, std::size_t zeros) {
  if (digits.empty()) return {};
  Digits shifted(zeros, 0);
  shifted.insert(shifted.end(), digits.begin(), digits.end());
  return shifted;
}

// The rest is below y before each digit is brought down, so y fits at most 9 times and `times` is
// one digit. 17 / 5 gives 0 for the 1, then 3 for 17 with a rest of 2: 3 and true. A zero y would
// never end the inner loop.
std::pair<Digits, bool> DivideDigits(const Digits &x, const Digits &y) {
  Digits quotient(x.size(), 0);
  Digits rest;
  for (std::size_t i = x.size(); i-- > 0;) {
    // Putting the digit in at the lowest place multiplies the rest by ten and adds the digit.
    rest.insert(rest.begin(), x[i]);
    Trim(rest);
    std::uint8_t times = 0;
    while (CompareDigits(rest, y) >= 0) {
      SubtractDigits(rest, y);
      ++times;
    }
    quotient[i] = times;
  }
  Trim(quotient);
  return {quotient, !rest.empty()};
}

// 1500 with exponent 0 becomes 15 with exponent 2.
Magnitude Normalized(Magnitude m) {
  Trim(m.digits);
  std::size_t low = 0;
  while (low < m.digits.size() && m.digits[low] == 0) ++low;
  m.digits.erase(m.digits.begin(), m.digits.begin() + static_cast<std::ptrdiff_t>(low));
  m.exponent = m.digits.empty() ? 0 : m.exponent + static_cast<std::int64_t>(low);
  return m;
}

// An exponent above m's would make the difference negative and the cast a huge count of zeros.
Digits In(const Magnitude &m, std::int64_t exponent) {
  return Shifted(m.digits, static_cast<std::size_t>(m.exponent - exponent));
}

int Compare(const Magnitude &x, const Magnitude &y) {
  if (x.Zero() || y.Zero()) return (x.Zero() ? 0 : 1) - (y.Zero() ? 0 : 1);
  // Numbers of different size are settled without writing out any zeros. With equal leading places
  // the exponents differ just by the difference in digit counts, so In adds few zeros even when
  // the exponents are huge.
  if (x.Top() != y.Top()) return x.Top() < y.Top() ? -1 : 1;
  const std::int64_t unit = std::min(x.exponent, y.exponent);
  return CompareDigits(In(x, unit), In(y, unit));
}

// The operand with the greater exponent is written out down to the other's unit, so time and
// memory grow with the distance between the exponents.
Magnitude Add(const Magnitude &x, const Magnitude &y) {
  const std::int64_t unit = std::min(x.exponent, y.exponent);
  return Normalized({AddDigits(In(x, unit), In(y, unit)), unit});
}

Magnitude Subtract(const Magnitude &x, const Magnitude &y) {
  const std::int64_t unit = std::min(x.exponent, y.exponent);
  Digits difference = In(x, unit);
  SubtractDigits(difference, In(y, unit));
  return Normalized({difference, unit});
}

Magnitude Multiply(const Magnitude &x, const Magnitude &y) {
  return Normalized({MultiplyDigits(x.digits, y.digits), x.exponent + y.exponent});
}

Magnitude Unit(std::int64_t exponent) { return {{1}, exponent}; }

Magnitude Rounded(Magnitude m, std::size_t precision, bool up) {
  if (m.digits.size() <= precision) return m;
  const std::size_t dropped = m.digits.size() - precision;
  m.digits.erase(m.digits.begin(), m.digits.begin() + static_cast<std::ptrdiff_t>(dropped));
  m.exponent += static_cast<std::int64_t>(dropped);
  // The unit added is that of the last kept place, read from m before normalizing raises the
  // exponent. 12004 to 3 digits upward is 120e2 plus 1e2, so 121e2, although 120e2 normalizes to
  // 12e3.
  return up ? Add(Normalized(m), Unit(m.exponent)) : Normalized(m);
}

Magnitude Quotient(const Magnitude &x, const Magnitude &y, std::size_t precision, bool up) {
  if (x.Zero()) return {};
  // The scaled dividend has at least this many digits, which gives the quotient at least precision
  // + 1. For 1 / 3 to 2 digits, 1000 / 3 leaves 333 in units of 10^-3: 0.33 downward, 0.34 upward.
  const std::size_t wanted = precision + y.digits.size() + 1;
  const std::size_t scale = wanted > x.digits.size() ? wanted - x.digits.size() : 0;
  auto [quotient, rest] = DivideDigits(Shifted(x.digits, scale), y.digits);
  const std::int64_t unit = x.exponent - y.exponent - static_cast<std::int64_t>(scale);
  Magnitude m = Normalized({std::move(quotient), unit});
  // The remainder lies below the quotient's last digit, where Rounded cannot see it. Without this
  // unit a quotient whose dropped places are all zeros would stay below the exact value.
  if (up && rest) m = Add(m, Unit(unit));
  return Rounded(m, precision, up);
}

// Squares and multiplies over the bits of k: for k = 5 it takes f, skips f^2 and multiplies by
// f^4. A k of 0 gives 1, for a zero f too.
Magnitude Power(Magnitude f, std::uint64_t k, std::size_t precision, bool up) {
  Magnitude power = Unit(0);
  while (k != 0) {
    if ((k & 1) != 0) power = Rounded(Multiply(power, f), precision, up);
    k >>= 1;
    // No square is formed after the last bit, as nothing would use it.
    if (k != 0) f = Rounded(Multiply(f, f), precision, up);
  }
  return power;
}

// "1.50e3" reads the digits 150 with exponent -2, adds 3 and normalizes 150e1 to 15e2.
std::optional<Decimal> ParseDecimal(const std::string &text) {
  Decimal number;
  std::size_t at = 0;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) number.negative = text[at++] == '-';
  Digits read;  // most significant first, for now
  std::int64_t exponent = 0;
  bool point = false;
  bool any = false;
  for (; at < text.size(); ++at) {
    const char ch = text[at];
    if (ch >= '0' && ch <= '9') {
      read.push_back(static_cast<std::uint8_t>(ch - '0'));
      if (point) --exponent;
      any = true;
    } else if (ch == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  // Turns down an empty text, a lone sign and a lone point, while "5." and ".5" pass.
  if (!any) return std::nullopt;
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    ++at;
    bool down = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) down = text[at++] == '-';
    std::int64_t power = 0;
    const std::size_t first = at;
    // At the limit of 10^17 the next step forms at most 10^18 + 9, which an int64_t still holds.
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
      // Saturated, so that it cannot overflow.
      power = std::min<std::int64_t>(power * 10 + (text[at] - '0'), kMostExponent);
    }
    if (at == first) return std::nullopt;
    exponent += down ? -power : power;
  }
  // Whatever stopped the reading early ends here, such as a second point or a space after the
  // number.
  if (at != text.size()) return std::nullopt;
  std::reverse(read.begin(), read.end());
  number.magnitude = Normalized({std::move(read), exponent});
  return number;
}

namespace {

std::string Sign(const Decimal &number) { return number.negative ? "-" : ""; }

}  // namespace

std::string Plain(const Decimal &number) {
  const Magnitude &m = number.magnitude;
  if (m.Zero()) return Sign(number) + "0";
  std::string text;
  for (std::size_t i = m.digits.size(); i-- > 0;) text += static_cast<char>('0' + m.digits[i]);
  if (m.exponent >= 0)
    return Sign(number) + text + std::string(static_cast<std::size_t>(m.exponent), '0');
  const auto fraction = static_cast<std::size_t>(-m.exponent);
  // Pads so that one digit stands before the point: 25e-4 becomes "00025" and then "0.0025".
  if (text.size() <= fraction) text.insert(0, fraction - text.size() + 1, '0');
  text.insert(text.size() - fraction, ".");
  return Sign(number) + text;
}

std::string Scientific(const Decimal &number) {
  Magnitude m = number.magnitude;
  if (m.Zero()) return Sign(number) + "0";
  if (m.digits.size() > kKept) {
    // The kept digits as they stand, zeros at their end included, and a 1
    // after them for the nonzero ones cut.
    const auto dropped = static_cast<std::ptrdiff_t>(m.digits.size() - kKept);
    m.digits.erase(m.digits.begin(), m.digits.begin() + dropped);
    m.digits.insert(m.digits.begin(), 1);
    // Cutting the digits raises the exponent by their number, and the 1 put after the kept ones
    // lowers it by one. Were 3 digits kept, 12345 would become 1231e1.
    m.exponent += dropped - 1;
  }
  std::string text = Sign(number);
  for (std::size_t i = m.digits.size(); i-- > 0;) text += static_cast<char>('0' + m.digits[i]);
  return text + "e" + std::to_string(m.exponent);
}

// strtod's double, made the nearest where the C library's is not (MinGW-w64's,
// just below a power of two); beyond the greatest double, an infinity, as
// strtod gives.
double ToDouble(const Magnitude &m) {
  // The text has digits and an exponent but no decimal point, so strtod reads it alike in every
  // locale.
  const std::string text = Scientific({false, m});
  return NearestDouble(text, std::strtod(text.c_str(), nullptr)).value_or(HUGE_VAL);
}

}  // namespace exact
