// The nearest double to a decimal number, found from any guess by exact
// comparisons: the hard cases where a C library's strtod slips.
#include "text/nearest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "support/same_bits.h"

namespace {

// From the nearest double itself, from the doubles up to three steps on
// either side, from 0 and from the greatest double, every guess ends at
// the nearest double. The expectations are the hexadecimal literals of the
// nearest doubles worked out by hand.
TEST(NearestDouble, FindsTheNearestDoubleFromAnyGuess) {
  struct Case {
    std::string text;
    double nearest;
  };
  const Case cases[] = {
      // Just below 2^-792, which MinGW-w64's strtod gives instead.
      {"3.839223843572815e-239", 0x1.fffffffffffffp-793},
      {"0.1", 0x1.999999999999ap-4},
      {"-2.5e-3", -0x1.47ae147ae147bp-9},
      {"1e23", 0x1.52d02c7e14af6p+76},             // halfway: the even one below
      {"9007199254740993", 0x1p53},                // halfway: the even one below
      {"9007199254740995", 0x1.0000000000002p53},  // halfway: the even one above
      {"1.000000000000000111022302462515654042363166809082031250000000000000000001",
       0x1.0000000000001p0},
      // Below a power of two the doubles are twice as near: 1 - 2^-54 is the
      // midpoint below 1, a tie that goes to 1, the even one.
      {"0.999999999999999944488848768742172978818416595458984375", 1},
      {"0.99999999999999994448884876874217297881841659545898437", 0x1.fffffffffffffp-1},
      {"2.2250738585072011e-308", 0x0.fffffffffffffp-1022},
      {"2.2250738585072014e-308", 0x1p-1022},
      {"4.9406564584124654e-324", 0x1p-1074},
      {"2.4703282292062328e-324", 0x1p-1074},  // above half the least subnormal
      {"2.4703282292062327e-324", 0},          // below it
      {"-1e-400", -0.0},
      {"1.7976931348623157e308", std::numeric_limits<double>::max()},
      {"1.7976931348623158079e308", std::numeric_limits<double>::max()},
      {"0." + std::string(900, '0') + "1", 0},
      {"1" + std::string(900, '0') + "e-900", 1},
      {std::string(850, '3') + "e-850", 0x1.5555555555555p-2},  // 1/3, past the kept digits
  };
  for (const Case &x : cases) {
    double guesses[] = {x.nearest, 0, std::numeric_limits<double>::max(), 0, 0, 0, 0, 0, 0};
    double up = x.nearest;
    double down = x.nearest;
    for (int step = 0; step < 3; ++step) {
      up = std::nextafter(up, std::copysign(HUGE_VAL, x.nearest));
      down = std::nextafter(down, 0.0);
      guesses[3 + 2 * step] = up;
      guesses[4 + 2 * step] = down;
    }
    for (const double guess : guesses) {
      const std::optional<double> found = NearestDouble(x.text, std::copysign(guess, x.nearest));
      ASSERT_TRUE(found.has_value()) << x.text;
      EXPECT_EQ(BitsOf(*found), BitsOf(x.nearest))
          << x.text << " from " << std::hexfloat << guess << ": " << *found;
    }
  }
}

// At or above the midpoint between the greatest double and 2^1024 the
// number is beyond every double (the tie goes to the even 2^1024).
TEST(NearestDouble, IsEmptyBeyondTheGreatestDouble) {
  const std::string beyond[] = {
      "1.7976931348623159e308",  // the midpoint is 1.797693134862315807937...e308
      // The midpoint itself, (2^53 - 1/2) * 2^971, to the last digit.
      "17976931348623158079372897140530341507993413271003782693617377898044496829276475094664901797"
      "75872070963302864166928879109465555478519404026306574886715058206819089020007083836762738548"
      "45817711531764475730270069855571366959622842914819860834936475292719074168444365510704342711"
      "559699508093042880177904174497792",
      "1e309",
      "-1e400",
  };
  for (const std::string &text : beyond) {
    for (const double guess : {0.0, std::numeric_limits<double>::max(), HUGE_VAL}) {
      EXPECT_FALSE(NearestDouble(text, text[0] == '-' ? -guess : guess).has_value()) << text;
    }
  }
}

}  // namespace
