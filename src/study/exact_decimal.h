// Exact decimal arithmetic for the values of a study's ranges: whole
// numbers as decimal digits, and non-negative numbers digits × 10^exponent,
// added, subtracted and multiplied exactly, divided and raised to powers
// to any number of digits rounded either way, read from and written as
// text. No double is formed but by ToDouble, so a range's values are
// rounded once, when they are read.
#ifndef PERFEKTGAS_STUDY_EXACT_DECIMAL_H
#define PERFEKTGAS_STUDY_EXACT_DECIMAL_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace exact {

// --- Whole numbers ------------------------------------------------------

// Decimal digits of a whole number, least significant first, with no zero
// as the last (most significant) one; zero has none.
using Digits = std::vector<std::uint8_t>;

// Drops the zeros at the most significant end of `digits`, which then
// holds a whole number's digits as Digits keeps them.
void Trim(Digits &digits);

// -1, 0 or 1 as x is less than, equal to or greater than y.
int CompareDigits(const Digits &x, const Digits &y);

Digits AddDigits(const Digits &x, const Digits &y);

// Needs x >= y; leaves x - y in x.
void SubtractDigits(Digits &x, const Digits &y);

Digits MultiplyDigits(const Digits &x, const Digits &y);

// digits × 10^zeros.
Digits Shifted(const Digits &digits, std::size_t zeros);

// floor(x / y) for y > 0, and whether anything remained: long division,
// one decimal place at a time.
std::pair<Digits, bool> DivideDigits(const Digits &x, const Digits &y);

// --- Magnitudes ---------------------------------------------------------

// A non-negative number digits × 10^exponent, exactly. Normalized, its
// least significant digit is not 0 either, and zero has exponent 0.
struct Magnitude {
  Digits digits;
  std::int64_t exponent = 0;

  [[nodiscard]] bool Zero() const { return digits.empty(); }
  // The power of ten of the leading digit; needs a number other than zero.
  [[nodiscard]] std::int64_t Top() const {
    return exponent + static_cast<std::int64_t>(digits.size()) - 1;
  }
};

// The same number, normalized.
Magnitude Normalized(Magnitude m);

// The digits of m in units of 10^exponent, which is at most m's exponent.
Digits In(const Magnitude &m, std::int64_t exponent);

// -1, 0 or 1 as x is less than, equal to or greater than y.
int Compare(const Magnitude &x, const Magnitude &y);

// The results are normalized.
Magnitude Add(const Magnitude &x, const Magnitude &y);
// Needs x >= y.
Magnitude Subtract(const Magnitude &x, const Magnitude &y);
Magnitude Multiply(const Magnitude &x, const Magnitude &y);

// One unit in the last place of digits × 10^exponent.
Magnitude Unit(std::int64_t exponent);

// m to its `precision` leading digits: toward zero, or, when `up`, away
// from it where any digit is dropped (a normalized number's dropped digits
// end in one that is not 0). The exact value lies between the two.
Magnitude Rounded(Magnitude m, std::size_t precision, bool up);

// x / y (y not zero) to `precision` digits, toward zero or away from it.
Magnitude Quotient(const Magnitude &x, const Magnitude &y, std::size_t precision, bool up);

// f^k to `precision` digits, every product rounded the same way, so that
// the result lies on that side of the exact power.
Magnitude Power(Magnitude f, std::uint64_t k, std::size_t precision, bool up);

// --- Signed numbers as text ---------------------------------------------

struct Decimal {
  bool negative = false;  // kept for zero too: "-0" reads as -0.0
  Magnitude magnitude;
};

// The greatest power of ten a number's exponent is read as: a greater one
// reads as this one. It is far beyond the reach of any text's digits, so
// that the powers of ten of a range's numbers and their differences stay
// within an int64_t.
constexpr std::int64_t kMostExponent = 100'000'000'000'000'000;

// A decimal number as formatted extraction reads one: a sign, digits with
// at most one decimal point among or around them, and an exponent; nothing
// else. Empty when the text is none. Its magnitude is normalized.
std::optional<Decimal> ParseDecimal(const std::string &text);

// The number without an exponent, as "1500", "0.25" or "-3".
std::string Plain(const Decimal &number);

// Significant digits a text for reading needs at most: a number halfway
// between two doubles has at most 767, so any number with more reads as
// its first kKept digits followed by a 1, whatever the rest.
constexpr std::size_t kKept = 800;

// The number as "digits" "e" "exponent", for reading into a double: the
// reading of a correctly rounding C library gives the exact number's
// nearest double.
std::string Scientific(const Decimal &number);

// The double nearest m, as the C library reads Scientific's text.
double ToDouble(const Magnitude &m);

}  // namespace exact

#endif
