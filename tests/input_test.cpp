/*
 * Feeds literal text through string streams to ReadCount and ReadExtent and compares either the
 * value or the whole wording of the refusal. FailureOf is the common path for refusals: it runs a
 * callable, checks the status of the Failure it throws and hands back the message for comparison.
 * Most cases open a stream of their own, while the tests of token order and of the end of input
 * make several reads from one stream. The last test covers the arithmetic and the wording of the
 * memory check.
 */
#include "input.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

namespace {

// The message of the Failure that `read` throws, after checking its status.
template <class Read>
std::string FailureOf(Read read, Status status) {
  // Only a Failure is caught, so an exception of any other type leaves the helper and fails the
  // test in GoogleTest.
  try {
    read();
  } catch (const Failure &failure) {
    EXPECT_EQ(failure.status(), status);
    return failure.what();
  }
  // Reached only when `read` returned normally. The failure is recorded without ending the test,
  // so the remaining cases of a table still run.
  ADD_FAILURE() << "no failure";
  return "";
}

std::int32_t Count(const std::string &text) {
  std::istringstream in(text);
  return ReadCount(in);
}

double Extent(const std::string &text) {
  std::istringstream in(text);
  return ReadExtent(in, "first");
}

TEST(ReadCount, AcceptsWholeNumbersAsExtractionReadsThem) {
  // Blanks before the number are skipped, a sign is allowed, and "-0" passes because its value is
  // 0. 2147483647 is the largest value the 32-bit result can hold.
  const std::pair<const char *, std::int32_t> cases[] = {
      {"5", 5},
      {"+5", 5},
      {"-0", 0},
      {"007", 7},
      {"  \t\n 12\n", 12},
      {"0", 0},
      {"2147483647", 2147483647},
  };
  for (const auto &[text, count] : cases) EXPECT_EQ(Count(text), count) << '"' << text << '"';
}

TEST(ReadCount, RefusesAnythingElseQuotingIt) {
  const std::string expected =
      "the count of particles must be a whole number from 0 to 2147483647, got ";
  // The inputs are std::string, not C strings, because one of them is a single zero byte, which
  // would end a C string at once. Quoting turns control bytes, bytes beyond ASCII, the quote and
  // the backslash into \x and two uppercase hex digits.
  const std::pair<std::string, std::string> cases[] = {
      {"abc", "\"abc\""},
      {"12.5", "\"12.5\""},
      {"1e3", "\"1e3\""},
      {"1,5", "\"1,5\""},
      {"12abc", "\"12abc\""},
      {"0x10", "\"0x10\""},
      {"+-5", "\"+-5\""},
      {"-5", "\"-5\""},
      {"-2147483648", "\"-2147483648\""},
      {"2147483648", "\"2147483648\""},
      {"99999999999", "\"99999999999\""},
      {std::string("\x01\x7f\"\\\xc3\xa9", 6), "\"\\x01\\x7F\\x22\\x5C\\xC3\\xA9\""},
      {std::string(1, '\0'), "\"\\x00\""},
      {"", "the end of input"},
      {" \n\t ", "the end of input"},
  };
  for (const auto &[text, got] : cases) {
    const std::string input = text;  // a lambda cannot capture a binding in C++17
    EXPECT_EQ(FailureOf([&] { Count(input); }, kBadInput), expected + got) << '"' << text << '"';
  }
}

// Regression: an endless token, such as /dev/zero's, grew without bound.
TEST(ReadCount, RefusesOverlongTokensWithoutReadingThemWhole) {
  // The stream holds 1048576 digits, yet the message may only say "more than 4096 characters": an
  // exact length here would mean that the whole token had been read.
  std::istringstream in(std::string(1 << 20, '7'));
  const std::string message = FailureOf([&] { ReadCount(in); }, kBadInput);
  EXPECT_NE(
      message.find(
          ", got \"7777777777777777777777777777777777777777...\" (more than 4096 characters)"),
      std::string::npos)
      << message;
}

TEST(ReadCount, QuotesOnlyTheStartOfALongToken) {
  // At 50 characters the token is below the reading limit, so the message gives its exact length
  // although the quote is cut short.
  std::istringstream in(std::string(50, 'x'));
  EXPECT_EQ(FailureOf([&] { ReadCount(in); }, kBadInput),
            "the count of particles must be a whole number from 0 to 2147483647, got "
            "\"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx...\" (50 characters)");
}

TEST(ReadCount, ReadsOneTokenAndLeavesTheRest) {
  // A newline and a blank separate tokens alike, and each read starts where the one before it
  // stopped.
  std::istringstream in("3\n10 20\n30 and more");
  EXPECT_EQ(ReadCount(in), 3);
  EXPECT_EQ(ReadExtent(in, "first"), 10);
  EXPECT_EQ(ReadExtent(in, "second"), 20);
  EXPECT_EQ(ReadExtent(in, "third"), 30);
}

TEST(ReadExtent, AcceptsDecimalRealsAsExtractionReadsThem) {
  // A value too small for a double is accepted as 0, as "1e-400" shows, whereas one too large is
  // refused in the next test. The last two entries are the smallest and the largest positive
  // double.
  const std::pair<const char *, double> cases[] = {
      {"10", 10},
      {"+7", 7},
      {"10.", 10},
      {".5", 0.5},
      {"2.5e2", 250},
      {"1E-2", 0.01},
      {"-3", -3},
      {"0", 0},
      {"-0", -0.0},
      {"1e1", 10},
      {"0.1", 0.1},
      {"1e-400", 0},
      {"4.9e-324", 4.9e-324},
      {"1.7976931348623157e308", 1.7976931348623157e308},
  };
  for (const auto &[text, extent] : cases) {
    const double read = Extent(text);
    EXPECT_EQ(read, extent) << '"' << text << '"';
    // -0.0 == 0.0 holds, so the comparison above cannot tell "-0" from "0"; the sign bit can.
    EXPECT_EQ(std::signbit(read), std::signbit(extent)) << '"' << text << '"';
  }
}

TEST(ReadExtent, RefusesWhatIsNotAFiniteDecimalReal) {
  // The C library's strtod would take "inf", "nan" and "0x10", so these cases pin down that the
  // reader is stricter.
  for (const char *text : {"ten", "1,5", "inf", "-inf", "nan", "0x10", "10abc", "1e999", "-1e400",
                           ".", "e5", "1e", "1e+", "+", "--1", "1..2", "1.2.3"}) {
    EXPECT_EQ(FailureOf([&] { Extent(text); }, kBadInput),
              "the vessel's first extent must be a decimal number from -1.79769e+308 to "
              "1.79769e+308, got \"" +
                  std::string(text) + "\"")
        << '"' << text << '"';
  }
}

TEST(ReadExtent, NamesTheExtentAndTheEndOfInput) {
  // Two reads use up both tokens, so the third one meets the end of input and must name its own
  // extent.
  std::istringstream in("10 20");
  ReadExtent(in, "first");
  ReadExtent(in, "second");
  EXPECT_EQ(FailureOf([&] { ReadExtent(in, "third"); }, kBadInput),
            "the vessel's third extent must be a decimal number from -1.79769e+308 to "
            "1.79769e+308, got the end of input");
}

TEST(CheckMemory, RefusesRunsBeyondTheMemoryThereIs) {
  EXPECT_EQ(MemoryNeeded(0), 0u);
  // Each particle costs 96 bytes. At the largest count that makes 206158430112 bytes, which needs
  // a 64-bit product.
  EXPECT_EQ(MemoryNeeded(1), 96u);
  EXPECT_EQ(MemoryNeeded(2147483647), 206158430112u);
  EXPECT_NO_THROW(CheckMemory(0, 0));
  // Exactly as much as is needed is enough; one byte less, below, is refused.
  EXPECT_NO_THROW(CheckMemory(10, 960));
  EXPECT_EQ(FailureOf([] { CheckMemory(10, 959); }, kNoMemory),
            "a run of 10 particles needs 960 bytes (0.0 GiB) of memory, but only 0.0 GiB is "
            "available");
  // 300000000 * 96 is 28800000000 bytes, and divided by 2^30 that gives the 26.8 GiB of the
  // message.
  EXPECT_EQ(FailureOf([] { CheckMemory(300000000, std::uint64_t{24} << 30); }, kNoMemory),
            "a run of 300000000 particles needs 28800000000 bytes (26.8 GiB) of memory, but only "
            "24.0 GiB is available");
}

}  // namespace
