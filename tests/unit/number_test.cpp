// The program's grammar of numbers: what it accepts and refuses, and the
// values it reads, correctly rounded, on every standard library.
#include "text/number.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "support/same_bits.h"

namespace {

constexpr std::int64_t kInt32Most = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t kInt64Least = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kInt64Most = std::numeric_limits<std::int64_t>::max();

TEST(WholeNumber, TakesASignAndDigitsOnlyWithinTheRange) {
  struct Case {
    const char *text;
    std::int64_t least, most;
    std::optional<std::int64_t> value;
  };
  const Case cases[] = {
      {"0", 0, kInt32Most, 0},
      {"-0", 0, kInt32Most, 0},
      {"+0", 0, kInt32Most, 0},
      {"+5", 0, kInt32Most, 5},
      {"007", 0, kInt32Most, 7},
      {"0000000000000000000000000000000000000000005", 0, kInt32Most, 5},
      {"2147483647", 0, kInt32Most, kInt32Most},
      {"2147483648", 0, kInt32Most, std::nullopt},
      {"-1", 0, kInt32Most, std::nullopt},
      {"-2147483648", 0, kInt32Most, std::nullopt},
      {"99999999999999999999999999", 0, kInt32Most, std::nullopt},
      {"-5", -5, 5, -5},
      {"-6", -5, 5, std::nullopt},
      {"-3", -10, -5, std::nullopt},
      {"-9223372036854775808", kInt64Least, kInt64Most, kInt64Least},
      {"-9223372036854775809", kInt64Least, kInt64Most, std::nullopt},
      {"9223372036854775807", kInt64Least, kInt64Most, kInt64Most},
      {"9223372036854775808", kInt64Least, kInt64Most, std::nullopt},
      {"-18446744073709551617", kInt64Least, kInt64Most, std::nullopt},
      // Other forms: no digits, two signs, blanks, another base, a point or
      // an exponent, digit groups, another script's digits.
      {"", 0, kInt32Most, std::nullopt},
      {"+", 0, kInt32Most, std::nullopt},
      {"-", 0, kInt32Most, std::nullopt},
      {"+-1", 0, kInt32Most, std::nullopt},
      {" 1", 0, kInt32Most, std::nullopt},
      {"1 ", 0, kInt32Most, std::nullopt},
      {"0x10", 0, kInt32Most, std::nullopt},
      {"1e3", 0, kInt32Most, std::nullopt},
      {"1.0", 0, kInt32Most, std::nullopt},
      {"1,000", 0, kInt32Most, std::nullopt},
      {"\xd9\xa1", 0, kInt32Most, std::nullopt},  // U+0661, ARABIC-INDIC DIGIT ONE
  };
  for (const Case &x : cases) {
    EXPECT_EQ(WholeNumber(x.text, x.least, x.most), x.value) << '"' << x.text << '"';
  }
}

// The values as the hexadecimal literals of the nearest doubles, worked out
// by hand where a correctly rounded conversion is put to the test: ties to
// even, a tie broken by the 40th digit, the subnormals' edge and the top of
// the range.
TEST(DecimalNumber, ReadsTheNearestDouble) {
  struct Case {
    std::string text;
    double value;
  };
  const Case cases[] = {
      {"0", 0},
      {"-0", -0.0},
      {"+.5", 0.5},
      {"-.5", -0.5},
      {"1.", 1},
      {"0.e5", 0},
      {"00012", 12},
      {"1E5", 1e5},
      {"2.5e-3", 0x1.47ae147ae147bp-9},
      {"0.1", 0x1.999999999999ap-4},
      {"1e23", 0x1.52d02c7e14af6p+76},  // halfway: the even one, below
      {"1e-23", 0x1.82db34012b251p-77},
      {"9007199254740993", 0x1p53},  // 2^53 + 1, halfway: the even one
      {"9007199254740993.0000000000000000000000000000000000001", 0x1.0000000000001p53},
      // 1 + 2^-53, halfway between 1 and the next double, and just above.
      {"1.00000000000000011102230246251565404236316680908203125", 1},
      {"1.000000000000000111022302462515654042363166809082031250000000000000000001",
       0x1.0000000000001p0},
      {"2.2250738585072011e-308", 0x0.fffffffffffffp-1022},
      {"2.2250738585072014e-308", 0x1p-1022},
      {"5e-324", 0x1p-1074},
      {"2.4703282292062328e-324", 0x1p-1074},  // above half the least subnormal
      {"2.4703282292062327e-324", 0},          // below it
      {"1e-400", 0},
      {"-1e-400", -0.0},
      {"1.7976931348623157e308", std::numeric_limits<double>::max()},
      {"1.7976931348623158e308", std::numeric_limits<double>::max()},
      {"-1.7976931348623158e+308", -std::numeric_limits<double>::max()},
      {"0." + std::string(330, '0') + "5", 0},
      {"1" + std::string(300, '0'), 1e300},
      {"1e-99999999999999999999", 0},
  };
  for (const Case &x : cases) {
    const std::optional<double> value = DecimalNumber(x.text);
    ASSERT_TRUE(value.has_value()) << x.text;
    EXPECT_EQ(BitsOf(*value), BitsOf(x.value)) << x.text << ": " << std::hexfloat << *value;
  }
}

TEST(DecimalNumber, RefusesOtherFormsAndValuesBeyondTheDoubles) {
  const std::string refused[] = {
      "",
      "+",
      "-",
      ".",
      "+.",
      "e5",
      ".e5",
      "1e",
      "1e+",
      "1E-",
      "1e5e5",
      "1.2.3",
      "+-1",
      "--1",
      "1,5",
      "1_000",
      " 1",
      "1 ",
      "1\t",
      "0x1p3",
      "0X1P3",
      "0x10",
      "inf",
      "-inf",
      "infinity",
      "INF",
      "nan",
      "NaN",
      "-nan",
      "nan(1)",
      "1d5",
      "1f",
      "1.5L",
      "\xef\xbc\x92",  // U+FF12
      "1.7976931348623159e308",
      "-1.7976931348623159e308",
      "1e400",
      "1e99999999999999999999",
      "1" + std::string(309, '0'),
  };
  for (const std::string &text : refused) EXPECT_FALSE(DecimalNumber(text).has_value()) << text;
}

// The nearest doubles of powers of ten, where pow misses them in some C
// library: 10^23 halfway (the even one below), 10^-23 (17 ulps off in the
// Windows program's pow), the subnormals' end and the top of the range.
TEST(NearestPowerOfTen, IsTheNearestDouble) {
  struct Case {
    int exponent;
    double value;
  };
  const Case cases[] = {
      {0, 1},
      {22, 1e22},
      {23, 0x1.52d02c7e14af6p+76},
      {-23, 0x1.82db34012b251p-77},
      {308, 0x1.1ccf385ebc8a0p+1023},
      {309, std::numeric_limits<double>::infinity()},
      {-323, 0x0.0000000000002p-1022},  // 2 * 2^-1074, 10^-323 being 2.02 times 2^-1074
      {-324, 0},
  };
  for (const Case &x : cases) {
    EXPECT_EQ(BitsOf(NearestPowerOfTen(x.exponent)), BitsOf(x.value)) << x.exponent;
  }
}

}  // namespace
