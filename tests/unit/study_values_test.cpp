// The values of a study's lists and ranges: each the exact decimal of its
// step or power rounded once, the counts of values exact at any size, and
// every form not accepted refused with its message.
#include "study/study_values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/failure.h"
#include "study/value_text.h"
#include "support/failure_of.h"

namespace {

ValueKind Extent() {
  return {"the vessel's first extent", false,
          [](const std::string &text) { return ExtentFrom(text, "first"); }};
}

ValueKind Count() {
  return {"the count of particles", true, [](const std::string &text) { return CountFrom(text); }};
}

std::vector<double> ValuesOf(const std::string &text, const ValueKind &kind = Extent()) {
  return ValueList(text, kind).Values();
}

// Compared bit for bit: 0 and -0 differ.
void ExpectValues(const std::string &text, const std::vector<double> &expected,
                  const ValueKind &kind = Extent()) {
  const std::vector<double> values = ValuesOf(text, kind);
  ASSERT_EQ(values.size(), expected.size()) << text;
  for (std::size_t i = 0; i < values.size(); ++i) {
    EXPECT_EQ(values[i], expected[i]) << text << " value " << i;
    EXPECT_EQ(std::signbit(values[i]), std::signbit(expected[i])) << text << " value " << i;
  }
  EXPECT_EQ(ValueList(text, kind).Size().Text(), std::to_string(expected.size())) << text;
}

TEST(StudyValues, EachValueReadsAsIfTyped) {
  // Adding the step's double up would give 0.30000000000000004 and
  // 0.7999999999999999, and miss 1.
  ExpectValues("0.1..0.3..0.1", {0.1, 0.2, 0.3});
  ExpectValues("0..1..0.1", {0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1});
  ExpectValues("1..2..0.25", {1, 1.25, 1.5, 1.75, 2});
  ExpectValues("10..100000..x10", {10, 100, 1000, 10000, 100000});
  // 0.1 times the double of 10, three times over, is 100.00000000000001.
  ExpectValues("0.1..1000..x10", {0.1, 1, 10, 100, 1000});
  ExpectValues("1..0.001..x10", {1, 0.1, 0.01, 0.001});
  // 1000/3^k exactly, rounded once: what the division of the doubles
  // gives, as 1000 and 3^k are doubles and IEEE division rounds once.
  ExpectValues("1000..1..x3", {1000, 1000.0 / 3, 1000.0 / 9, 1000.0 / 27, 1000.0 / 81, 1000.0 / 243,
                               1000.0 / 729});
  ExpectValues("1..3..x1.5", {1, 1.5, 2.25});
  ExpectValues("-8..-1..x2", {-8, -4, -2, -1});
}

TEST(StudyValues, AValueHalfwayBetweenTwoDoublesRoundsOnceToEven) {
  // 2^53 + 1 lies halfway between 2^53 and 2^53 + 2.
  ExpectValues("9007199254740992..9007199254740994",
               {9007199254740992.0, 9007199254740992.0, 9007199254740994.0});
}

TEST(StudyValues, RangesCountUpOrDownAndListsJoinTheirItems) {
  ExpectValues("3..1", {3, 2, 1});
  ExpectValues("1..2.5", {1, 2});
  ExpectValues("10..10", {10});
  ExpectValues("1..2,5,-1", {1, 2, 5, -1});
  // Zero reached by steps is the 0 typed; the -0 typed stays one.
  ExpectValues("-1..1..0.5", {-1, -0.5, 0, 0.5, 1});
  ExpectValues("-0..0.5..0.5", {-0.0, 0.5});
  ExpectValues("9..1..x3", {9, 3, 1});
  ExpectValues("5..1..2", {5, 3, 1}, Count());
  ExpectValues("1000..1..x10", {1000, 100, 10, 1}, Count());
}

TEST(StudyValues, ARangeOfAnySizeIsCountedExactly) {
  const std::pair<std::string, std::string> cases[] = {
      {"0..1e300..1e-300", "1" + std::string(599, '0') + "1"},
      {"1..1e300..x10", "301"},
      {"1..1e300..x10,1..3", "304"},
      {"5..5..x3", "1"},
      // Ratios far beyond a double, down to subnormal bounds and up to the
      // largest double, either way: 10^600 in tens, 601 values; in twos,
      // 2^1993 is 10^599.95 and 2^1994 10^600.25.
      {"1e-300..1e300..x10", "601"},
      {"1e300..1e-300..x10", "601"},
      {"1e-9..1e300..x10", "310"},
      {"1e-300..1e300..x2", "1994"},
      // 5e-324 * 2^2097 is about 9.1e307, * 2^2098 about 1.8196e308.
      {"5e-324..1.7976931348623157e308..x2", "2098"},
      {"1.7976931348623157e308..5e-324..x2", "2098"},
      // Factors so close to 1 that the values are counted by logarithms:
      // ln 10 / ln(1 + 10^-16) = 2.302585092994045684e16 (1 + 5e-17 ...)
      // = 23025850929940457.99, and with 10^-32 in place of 10^-16,
      // 230258509299404568401799145468436.42 + 1.15.
      {"1..10..x1.0000000000000001", "23025850929940458"},
      {"10..1..x1.0000000000000001", "23025850929940458"},
      {"1..10..x1.00000000000000000000000000000001", "230258509299404568401799145468438"},
  };
  for (const auto &[text, size] : cases) {
    EXPECT_EQ(ValueList(text, Extent()).Size().Text(), size) << text;
  }
  // 1.5^1704 is about 1.15e300, 1.5^1705 about 1.72e300.
  EXPECT_EQ(ValueList("1..1.5e300..x1.5", Extent()).Size().Text(), "1705");
}

// A bound below 10^-1000 is a number as alone, read as 0 or -0; the
// values and their count are those of the exact decimals even where it
// decides a tie (2^53 + 1 lies halfway between 2^53 and 2^53 + 2).
TEST(StudyValues, ABoundOfAnyPowerOfTenCountsAndRoundsAsItsExactDecimal) {
  // Regression: the values' texts, past 800 digits, lost the zeros of
  // their kept digits, and 1 + 10^-1000 read as 1.1.
  ExpectValues("1e-1000..3", {0, 1, 2});
  ExpectValues("1e-4000..1", {0});
  ExpectValues("-1e-4000..2", {-0.0, 1, 2});
  ExpectValues("2..-1e-4000", {2, 1, 0});
  ExpectValues("1e-9000..3..1", {0, 1, 2});
  ExpectValues("-1e-9000..3..1", {-0.0, 1, 2, 3});
  ExpectValues("1e-5000..3e-5000..1e-5000", {0, 0, 0});
  ExpectValues("-1e-5000..1e-5000..1e-5000", {-0.0, 0, 0});
  ExpectValues("1e-9000..1e16..9007199254740993", {0, 9007199254740994.0});
  ExpectValues("-1e-9000..1e16..9007199254740993", {-0.0, 9007199254740992.0});
  ExpectValues("1e-100000000000..1e16..9007199254740993", {0, 9007199254740994.0});
  ExpectValues("1e-2000..1e-1000..x1e500", {0, 0, 0});
  ExpectValues("1..2..1e5000", {1});
  ExpectValues("1..10..x1e5000", {1});
  ExpectValues("5..3..1e100000000", {5}, Count());
}

// A step far below the bounds' difference gives more values than any
// study: counted exactly where that is cheap, else as more than a power
// of ten; a message shows either by its power of ten.
TEST(StudyValues, AStepOfAnyPowerOfTenIsCountedOrBoundedAndShownShort) {
  const std::pair<std::string, std::string> cases[] = {
      {"1..2..1e-4000", "10^4000 + 1"},
      {"1..2..1e-100000000", "more than 10^100000"},
      {"1e-9000..1..1e-20000", "more than 10^19998"},
      {"-1..1..1e-9000", "2 * 10^9000 + 1"},
  };
  for (const auto &[text, shown] : cases) {
    const Tally size = ValueList(text, Extent()).Size();
    EXPECT_FALSE(size.AtMost(1000000)) << text;
    if (shown == "10^4000 + 1") {
      EXPECT_EQ(size.Text(), "1" + std::string(3999, '0') + "1");
      EXPECT_EQ(size.Shown(), "more than 10^4000");
    } else if (shown == "2 * 10^9000 + 1") {
      EXPECT_EQ(size.Text(), "2" + std::string(8999, '0') + "1");
      EXPECT_EQ(size.Shown(), "more than 10^9000");
    } else {
      EXPECT_EQ(size.Shown(), shown) << text;
    }
  }
  EXPECT_EQ(Tally(12345678901234567890U).Shown(), "12345678901234567890");
  Tally power(10000000000U);
  power *= Tally(10000000000U);
  EXPECT_EQ(power.Shown(), "10^20");
  power += Tally(1);
  EXPECT_EQ(power.Shown(), "more than 10^20");
  EXPECT_EQ(Tally::MoreThan(99).Shown(), "more than 99");
}

TEST(StudyValues, TalliesMultiplyExactly) {
  Tally runs(1000000);
  EXPECT_TRUE(runs.AtMost(1000000));
  runs *= Tally(1000000);
  EXPECT_EQ(runs.Text(), "1000000000000");
  EXPECT_FALSE(runs.AtMost(999999999999));
  runs *= Tally::MoreThan(1);
  EXPECT_EQ(runs.Text(), "more than 1000000000000");
  EXPECT_FALSE(runs.AtMost(std::uint64_t(-1)));
}

TEST(StudyValues, AFormNotAcceptedIsRefusedWithItsMessage) {
  const std::string forms =
      "the vessel's first extent: an item must be a number or a range FROM..TO, "
      "FROM..TO..STEP or FROM..TO..xFACTOR, got ";
  const std::string help = "; see perfektgas --help";
  const std::string order = " (the order of FROM and TO says which way to count), got ";
  const std::string step =
      "the vessel's first extent: a range's step must be a decimal number "
      "greater than 0" +
      order;
  const std::string factor =
      "the vessel's first extent: a range's factor must be a decimal "
      "number greater than 1" +
      order;
  const std::string commas =
      "the vessel's first extent: a list's items must be separated by single commas, got ";
  const std::string geometric =
      "the vessel's first extent: a geometric range must have FROM and TO of one sign and not 0, "
      "got ";
  const std::pair<std::string, std::string> cases[] = {
      {"1..", forms + "\"1..\"" + help},
      {"..5", forms + "\"..5\"" + help},
      {"1...5", forms + "\"1...5\"" + help},
      {"1..5..", forms + "\"1..5..\"" + help},
      {"1..2..3..4", forms + "\"1..2..3..4\"" + help},
      {"1,,2", commas + "\"1,,2\"" + help},
      {"1,", commas + "\"1,\"" + help},
      {",1", commas + "\",1\"" + help},
      {"", commas + "\"\"" + help},
      {"1..5..0", step + R"("0" in "1..5..0")" + help},
      {"1..5..-0", step + R"("-0" in "1..5..-0")" + help},
      {"5..1..-1", step + R"("-1" in "5..1..-1")" + help},
      {"1..5..y", step + R"("y" in "1..5..y")" + help},
      {"1..5..x1", factor + R"("x1" in "1..5..x1")" + help},
      {"5..1..x0.5", factor + R"("x0.5" in "5..1..x0.5")" + help},
      {"1..5..x-2", factor + R"("x-2" in "1..5..x-2")" + help},
      {"1..5..x1e-5000", factor + R"("x1e-5000" in "1..5..x1e-5000")" + help},
      {"1..5..x1." + std::string(300, '0') + "1",
       "the vessel's first extent: a range's factor must exceed 1 by 1e-300 or more, got \"x1." +
           std::string(37, '0') + "...\" (304 characters) in \"1..5..x1." + std::string(31, '0') +
           "...\" (310 characters)" + help},
      {"-1..5..x2", geometric + "\"-1..5..x2\"" + help},
      {"0..5..x2", geometric + "\"0..5..x2\"" + help},
      {"5..0..x2", geometric + "\"5..0..x2\"" + help},
      // A bound is checked as the single value it is.
      {"1..1e400",
       "the vessel's first extent must be a decimal number from -1.79769e+308 to "
       "1.79769e+308, got \"1e400\", from \"1..1e400\""},
      {"nan..1",
       "the vessel's first extent must be a decimal number from -1.79769e+308 to "
       "1.79769e+308, got \"nan\", from \"nan..1\""},
  };
  for (const auto &[text, message] : cases) {
    // A copy: a lambda cannot name a structured binding before C++20.
    const std::string form = text;
    // As the console prints it: a form not accepted is a usage error.
    EXPECT_EQ(FailureOf([&form] { const ValueList list(form, Extent()); }, kBadInput), message)
        << text;
  }
}

TEST(StudyValues, ACountIsWholeAtEveryStep) {
  const std::string expected =
      "the count of particles must be a whole number from 0 to 2147483647, got ";
  const std::pair<std::string, std::string> cases[] = {
      {"1..3..0.5", expected + R"("1.5", from "1..3..0.5")"},
      {"1,2.5", expected + "\"2.5\""},
      {"2147483646..2147483648", expected + R"("2147483648", from "2147483646..2147483648")"},
      {"1000..1..x3", expected +
                          "\"333.333333333333333333333333333333333333...\" (44 characters), from "
                          "\"1000..1..x3\""},
  };
  for (const auto &[text, message] : cases) {
    try {
      static_cast<void>(ValuesOf(text, Count()));
      ADD_FAILURE() << text << " was accepted";
    } catch (const Failure &failure) {
      EXPECT_EQ(failure.what(), message) << text;
    }
  }
}

TEST(StudyValues, ListsAreTextsWithACommaOrTwoDots) {
  for (const char *list : {"1,2", "1..2", "1..", ",", "1.5..2"}) EXPECT_TRUE(IsList(list)) << list;
  for (const char *single : {"1", "1.5", "-1e5", ".5", "1."}) {
    EXPECT_FALSE(IsList(single)) << single;
  }
}

// A picture spaces the values of a geometric range by their logarithm.
TEST(StudyValues, AListWithAGeometricRangeSaysSo) {
  for (const char *geometric : {"1..100..x10", "5,1..8..x2", "-1..-1000..x10,7"}) {
    EXPECT_TRUE(ValueList(geometric, Extent()).Geometric()) << geometric;
  }
  for (const char *other : {"1", "1,10,100", "1..100", "1..100..10", "0.5..2..0.5"}) {
    EXPECT_FALSE(ValueList(other, Extent()).Geometric()) << other;
  }
}

}  // namespace
