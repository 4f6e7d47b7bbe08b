// The shortest form of a double, std::to_chars's characters, and the
// program's own way to them where a standard library lacks std::to_chars.
#include "text/shortest.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

std::string ToChars(double value) {
  char text[64];
  return {text, std::to_chars(std::begin(text), std::end(text), value).ptr};
}

double FromBits(std::uint64_t bits) {
  double value = 0;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// The choices std::to_chars makes, worked out by hand: fixed when it is no
// longer than scientific, the exact digits of a whole number in fixed form,
// the nearer of two shortest candidates, the one above a power of two.
TEST(ShortestForm, WritesWhatToCharsWrites) {
  struct Case {
    double value;
    const char *text;
  };
  const Case cases[] = {
      {0.0, "0"},
      {-0.0, "-0"},
      {1, "1"},
      {-2.5, "-2.5"},
      {100, "100"},    // 3 characters, "1e+02" 5
      {1e4, "10000"},  // 5 against 5: fixed
      {1e5, "1e+05"},  // 6 against 5
      {123456, "123456"},
      {0.001, "0.001"},  // 5 against 5: fixed
      {0.0001, "1e-04"},
      {0.1, "0.1"},
      {1.0 / 3, "0.3333333333333333"},
      {2.0 / 3, "0.6666666666666666"},  // 16 digits read back; the 17th is not needed
      {1e23, "1e+23"},
      {0x1.52d02c7e14af7p+76, "1.0000000000000001e+23"},
      {123456789012345680000.0, "123456789012345683968"},  // 21 against 22: fixed, exact
      {9007199254740993.0, "9007199254740992"},
      {5e-324, "5e-324"},
      {-std::numeric_limits<double>::denorm_min(), "-5e-324"},
      {std::numeric_limits<double>::min(), "2.2250738585072014e-308"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
      // 2^-1017: in 16 digits, ...044e-307 is nearest but below, outside
      // the narrower interval under a power of two; ...045e-307 reads back.
      {0x1p-1017, "7.120236347223045e-307"},
      {0x1p-44, "5.684341886080802e-14"},
      {802.6914296163086, "802.6914296163086"},
      {std::numeric_limits<double>::infinity(), "inf"},
      {-std::numeric_limits<double>::infinity(), "-inf"},
      {std::numeric_limits<double>::quiet_NaN(), "nan"},
      {-std::numeric_limits<double>::quiet_NaN(), "-nan"},
  };
  for (const Case &x : cases) {
    EXPECT_EQ(ShortestForm(x.value), x.text);
    EXPECT_EQ(ShortestFormOwn(x.value), x.text);
  }
}

// The doubles where a slip shows: every power of two and of ten in range,
// each with its neighbours, whole numbers around 2^53 and 10^17 to 10^22,
// the subnormals' edge, and random bit patterns of every exponent.
std::vector<double> Samples() {
  std::vector<double> samples;
  const auto with_neighbours = [&](double value) {
    for (const double x : {std::nextafter(value, 0.0), value, std::nextafter(value, 2 * value)}) {
      samples.push_back(x);
      samples.push_back(-x);
    }
  };
  for (int exponent = -1074; exponent <= 1023; ++exponent)
    with_neighbours(std::ldexp(1.0, exponent));
  for (int exponent = -323; exponent <= 308; ++exponent) {
    with_neighbours(std::strtod(("1e" + std::to_string(exponent)).c_str(), nullptr));
    with_neighbours(std::strtod(("5e" + std::to_string(exponent)).c_str(), nullptr));
  }
  for (std::int64_t whole = (std::int64_t{1} << 53) - 50; whole < (std::int64_t{1} << 53) + 50;
       ++whole) {
    samples.push_back(static_cast<double>(whole));
  }
  for (std::uint64_t small = 1; small < 3000; ++small) samples.push_back(FromBits(small));
  std::mt19937_64 random(20261225);
  for (int i = 0; i < 150000; ++i) {
    const double value = FromBits(random());
    if (std::isfinite(value)) samples.push_back(value);
  }
  // Whole numbers, tenths and hundredths as the reports often hold them.
  std::uniform_int_distribution<std::int64_t> digits(0, 99999999999);
  for (int i = 0; i < 30000; ++i) {
    const auto whole = static_cast<double>(digits(random));
    samples.push_back(whole);
    samples.push_back(whole / 10);
    samples.push_back(whole / 100);
    samples.push_back(whole * 1e6);
  }
  return samples;
}

TEST(ShortestForm, OwnMatchesToCharsOverManyDoubles) {
  for (const double value : Samples()) {
    ASSERT_EQ(ShortestFormOwn(value), ToChars(value)) << std::hexfloat << value;
    ASSERT_EQ(ShortestForm(value), ToChars(value)) << std::hexfloat << value;
  }
}

TEST(ShortestForm, FixedAndScientificWritePrintfsDigits) {
  struct Case {
    double value;
    int decimals;
    const char *fixed, *scientific;
  };
  const Case cases[] = {
      {0, 0, "0", "0e+00"},
      {-0.0, 2, "-0.00", "-0.00e+00"},
      {12.5, 2, "12.50", "1.25e+01"},
      {0.125, 2, "0.12", "1.25e-01"},  // the tie to the even digit
      {0.375, 2, "0.38", "3.75e-01"},
      {1e23, 0, "99999999999999991611392", "1e+23"},
      {1.5e-7, 3, "0.000", "1.500e-07"},
  };
  for (const Case &x : cases) {
    EXPECT_EQ(FixedForm(x.value, x.decimals), x.fixed);
    EXPECT_EQ(ScientificForm(x.value, x.decimals), x.scientific);
  }
}

// What the picture's data-x, data-y and data-value say of a double.
TEST(ShortestForm, IsTheShortestTextThatReadsBackToTheDouble) {
  const std::pair<double, std::string> cases[] = {
      {0.1, "0.1"}, {300, "300"}, {-0.0, "-0"}, {1e21, "1e+21"}, {5e-324, "5e-324"}};
  for (const auto &[value, text] : cases) EXPECT_EQ(ShortestForm(value), text);
}

}  // namespace
