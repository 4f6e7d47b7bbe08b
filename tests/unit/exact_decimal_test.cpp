/*
 * Checks exact decimal numbers from end to end: text is parsed into a sign and a magnitude,
 * magnitudes are combined or compared, and the result is written as text or turned into the
 * nearest double. A magnitude is a run of digits, least significant first, times a power of ten,
 * normalized so that equal values share one form. The arithmetic tests take their operands from
 * text and compare plain text, so a fault in parsing or in plain writing fails them too.
 */
#include "study/exact_decimal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <utility>

namespace {

using exact::Decimal;
using exact::Magnitude;

// The number `text` holds, which must be one.
Decimal Number(const std::string &text) {
  // A failed parse is reported without ending the test; the default value then stands in, so that
  // an empty optional is never read.
  const std::optional<Decimal> number = exact::ParseDecimal(text);
  EXPECT_TRUE(number.has_value()) << text;
  return number.value_or(Decimal{});
}

// The sign is dropped here, so "-0" and "0" give the same magnitude.
Magnitude Of(const std::string &text) { return Number(text).magnitude; }

std::string Plain(const Magnitude &m) { return exact::Plain({false, m}); }

TEST(ParseDecimal, ReadsWhatFormattedExtractionReadsExactly) {
  const std::pair<std::string, std::string> cases[] = {
      {"1.50e2", "150"}, {"-0.0250", "-0.025"}, {".5", "0.5"},      {"5.", "5"},
      {"-0", "-0"},      {"+7e-3", "0.007"},    {"12E+0", "12"},    {"000", "0"},
      {"0e99999", "0"},  {"1e3", "1000"},       {"0.1e-1", "0.01"},
  };
  // Zero sheds its exponent and its extra digits (0e99999 is 0) but keeps its sign.
  for (const auto &[text, plain] : cases) EXPECT_EQ(exact::Plain(Number(text)), plain) << text;
}

TEST(ParseDecimal, NormalizesItsMagnitude) {
  const Magnitude m = Of("1.50e2");  // 15 × 10^1
  EXPECT_EQ(m.digits, (exact::Digits{5, 1}));
  EXPECT_EQ(m.exponent, 1);
  EXPECT_EQ(m.Top(), 2);
}

TEST(ParseDecimal, RefusesWhatIsNoNumber) {
  // The whole text must be the number: blanks on either side are refused, and so is an exponent
  // mark without digits after it.
  for (const std::string text :
       {"", "+", "-", ".", "e5", "1e", "1e+", "1.2.3", "1x", " 1", "1 ", "0x10", "1e-5e5"}) {
    EXPECT_FALSE(exact::ParseDecimal(text).has_value()) << text;
  }
}

TEST(ParseDecimal, ReadsAnyPowerOfTenAndSaturatesOnlyPastTheGreatest) {
  // Top is the power of ten of the leading digit: 25e99999 has two digits, so 99999 + 2 - 1 =
  // 100000.
  const auto top = [](const std::string &text) {
    return exact::ParseDecimal(text)->magnitude.Top();
  };
  EXPECT_EQ(top("1e-4000"), -4000);
  EXPECT_EQ(top("25e99999"), 100000);
  EXPECT_EQ(top("1e-100000000000000000"), -exact::kMostExponent);
  EXPECT_EQ(top("1e100000000000000000000000"), exact::kMostExponent);
  EXPECT_TRUE(exact::ParseDecimal("-1e-100000000000000000000000")->negative);
}

TEST(Scientific, WritesTheDigitsAndTheExponent) {
  EXPECT_EQ(exact::Scientific(Number("0.25")), "25e-2");
  EXPECT_EQ(exact::Scientific(Number("-1500")), "-15e2");
  EXPECT_EQ(exact::Scientific(Number("-0")), "-0");
}

TEST(Scientific, CutsMoreDigitsThanAReadingNeedsToTheKeptOnesAndA1) {
  // 1, 798 zeros, 5 and 5: 801 digits, of which 800 are kept.
  const std::string text = "1" + std::string(798, '0') + "55";
  EXPECT_EQ(exact::Scientific(Number(text)), "1" + std::string(798, '0') + "51e0");
  // Kept digits that end in zeros keep them before the 1.
  EXPECT_EQ(exact::Scientific(Number("1." + std::string(1000, '0') + "1")),
            "1" + std::string(799, '0') + "1e-800");
}

TEST(ToDouble, RoundsToTheNearestDoubleAndATieToEven) {
  // 1 + 2^-53 lies halfway between 1 and the next double, 1 + 2^-52;
  // 2^-53 is 5^53 × 10^-53.
  const std::string half = "1." + std::string(15, '0') + "11102230246251565404236316680908203125";
  EXPECT_EQ(exact::ToDouble(Of(half)), 1.0);
  // A single digit 900 places past the tie must still decide the rounding upward.
  EXPECT_EQ(exact::ToDouble(Of(half + std::string(900, '0') + "1")), std::nextafter(1.0, 2.0));
  EXPECT_EQ(exact::ToDouble(Of("0.1")), 0.1);
}

TEST(Arithmetic, IsExact) {
  EXPECT_EQ(Plain(exact::Add(Of("1.5"), Of("0.25"))), "1.75");
  EXPECT_EQ(Plain(exact::Add(Of("0.9"), Of("0.1"))), "1");
  EXPECT_EQ(Plain(exact::Subtract(Of("10"), Of("0.001"))), "9.999");
  EXPECT_EQ(Plain(exact::Subtract(Of("2.5"), Of("2.5"))), "0");
  EXPECT_EQ(Plain(exact::Multiply(Of("1.5"), Of("1.5"))), "2.25");
  // (10^20 - 1)^2 = 10^40 - 2 × 10^20 + 1, which makes the carries run through all 40 digits.
  EXPECT_EQ(Plain(exact::Multiply(Of("99999999999999999999"), Of("99999999999999999999"))),
            "9999999999999999999800000000000000000001");
  EXPECT_EQ(exact::Subtract(Of("2.5"), Of("2.5")).exponent, 0);  // zero, normalized
}

TEST(Compare, OrdersMagnitudesOfAnyExponent) {
  // Neither the count of digits nor the exponent alone gives the order: 0.099 has more digits than
  // 0.1, and 1e5 a greater exponent than 100001.
  const std::pair<std::string, std::string> less[] = {
      {"0", "1e-1000"}, {"0.099", "0.1"}, {"9", "10"}, {"1.2", "1.21"}, {"1e5", "100001"}};
  for (const auto &[x, y] : less) {
    EXPECT_EQ(exact::Compare(Of(x), Of(y)), -1) << x << " < " << y;
    EXPECT_EQ(exact::Compare(Of(y), Of(x)), 1) << y << " > " << x;
  }
  EXPECT_EQ(exact::Compare(Of("1.50"), Of("15e-1")), 0);
  EXPECT_EQ(exact::Compare(Of("0"), Of("-0")), 0);
}

TEST(Rounded, DropsDigitsTowardZeroOrAwayFromIt) {
  EXPECT_EQ(Plain(exact::Rounded(Of("12345"), 3, false)), "12300");
  EXPECT_EQ(Plain(exact::Rounded(Of("12345"), 3, true)), "12400");
  // Away from zero, 129 becomes 130, and the carry leaves a trailing zero for the exponent to take
  // up.
  EXPECT_EQ(Plain(exact::Rounded(Of("12999"), 3, true)), "13000");
  EXPECT_EQ(Plain(exact::Rounded(Of("123"), 3, true)), "123");  // nothing dropped
}

TEST(Quotient, LiesOnTheSideItIsAskedFor) {
  EXPECT_EQ(Plain(exact::Quotient(Of("1"), Of("3"), 5, false)), "0.33333");
  EXPECT_EQ(Plain(exact::Quotient(Of("1"), Of("3"), 5, true)), "0.33334");
  // An exact quotient is not moved up, to 0.25001, merely because the upper side is asked for.
  EXPECT_EQ(Plain(exact::Quotient(Of("1"), Of("4"), 5, true)), "0.25");  // exact
  EXPECT_EQ(Plain(exact::Quotient(Of("0"), Of("7"), 5, true)), "0");
  EXPECT_EQ(Plain(exact::Quotient(Of("200"), Of("0.08"), 5, false)), "2500");
}

TEST(Power, IsExactWithRoomAndElseBoundsTheExactPower) {
  EXPECT_EQ(Plain(exact::Power(Of("1.1"), 3, 10, false)), "1.331");
  EXPECT_EQ(Plain(exact::Power(Of("7"), 0, 10, true)), "1");
  // 3^40 = 12157665459056928801, to 5 digits on either side.
  const Magnitude power = Of("12157665459056928801");
  const Magnitude under = exact::Power(Of("3"), 40, 5, false);
  const Magnitude over = exact::Power(Of("3"), 40, 5, true);
  EXPECT_LE(under.digits.size(), 5u);
  EXPECT_LE(over.digits.size(), 5u);
  EXPECT_EQ(exact::Compare(under, power), -1);
  EXPECT_EQ(exact::Compare(over, power), 1);
  // The bounds need not be the closest five-digit neighbours, 1.2157e19 and 1.2158e19; they must
  // only lie near the power, on the right side of it.
  EXPECT_EQ(exact::Compare(under, Of("1.2e19")), 1);
  EXPECT_EQ(exact::Compare(over, Of("1.22e19")), -1);
}

TEST(DivideDigits, GivesTheWholeQuotientAndWhetherAnythingRemained) {
  // 100 / 7 = 14 remainder 2; 98 / 7 = 14 exactly.
  EXPECT_EQ(exact::DivideDigits({0, 0, 1}, {7}), std::make_pair(exact::Digits{4, 1}, true));
  EXPECT_EQ(exact::DivideDigits({8, 9}, {7}), std::make_pair(exact::Digits{4, 1}, false));
  // A quotient of zero has no digits at all, and the 3 left over still counts as a remainder.
  EXPECT_EQ(exact::DivideDigits({3}, {7}), std::make_pair(exact::Digits{}, true));
}

}  // namespace
