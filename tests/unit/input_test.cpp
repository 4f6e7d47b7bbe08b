/*
 * Feeds short texts to the readers of the particle count and the vessel's extents, and to the
 * function that drops the rest of a line, and compares the value read or the full text of the
 * refusal. Tables of cases go through helpers that give each text a stream of its own, while tests
 * of what one read leaves for the next share one stream across calls. Read errors and exhausted
 * memory come from a stream buffer that hands out its text first and then throws.
 */
#include "console/input.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <new>
#include <sstream>
#include <streambuf>
#include <string>
#include <system_error>
#include <utility>

#include "support/failure_of.h"

namespace {

// The stream ends with the call, so this shows nothing of what was left unread behind the token.
std::int32_t Count(const std::string &text) {
  std::istringstream in(text);
  return ReadCount(in);
}

// The name passed here is the one the refusals below must repeat, as in "the vessel's first
// extent".
double Extent(const std::string &text) {
  std::istringstream in(text);
  return ReadExtent(in, "first");
}

TEST(ReadCount, AcceptsWholeNumbersAsExtractionReadsThem) {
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
  // Inputs are std::string because one of them is a single NUL, which a C string would end at. In
  // the six-byte case the control bytes, the quote and the backslash come back as hex escapes, but
  // the pair C3 A9, a whole UTF-8 character, comes back unchanged; C3 alone is escaped.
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
      {std::string("\x01\x7f\"\\\xc3\xa9", 6), "\"\\x01\\x7F\\x22\\x5C\xc3\xa9\""},
      {"\xc3", R"("\xC3")"},
      {std::string(1, '\0'), R"("\x00")"},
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
  // 2^20 digits are far past the 4096 the message speaks of, so it can only say "more than" and
  // not give the length.
  std::istringstream in(std::string(1 << 20, '7'));
  const std::string message = FailureOf([&] { ReadCount(in); }, kBadInput);
  EXPECT_NE(
      message.find(
          ", got \"7777777777777777777777777777777777777777...\" (more than 4096 characters)"),
      std::string::npos)
      << message;
}

TEST(ReadCount, QuotesOnlyTheStartOfALongToken) {
  // At 50 characters the token is cut in the quote, yet its exact length is still told.
  std::istringstream in(std::string(50, 'x'));
  EXPECT_EQ(FailureOf([&] { ReadCount(in); }, kBadInput),
            "the count of particles must be a whole number from 0 to 2147483647, got "
            "\"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx...\" (50 characters)");
}

TEST(ReadCount, ReadsOneTokenAndLeavesTheRest) {
  // Blanks and line breaks separate tokens alike, and the words behind 30 must not spoil the third
  // extent.
  std::istringstream in("3\n10 20\n30 and more");
  EXPECT_EQ(ReadCount(in), 3);
  EXPECT_EQ(ReadExtent(in, "first"), 10);
  EXPECT_EQ(ReadExtent(in, "second"), 20);
  EXPECT_EQ(ReadExtent(in, "third"), 30);
}

TEST(ReadExtent, AcceptsDecimalRealsAsExtractionReadsThem) {
  // Too small a magnitude is no error: 1e-400 reads as 0, while 1e999 is refused in the next test.
  // 4.9e-324 and 1.7976931348623157e308 are the smallest and largest positive doubles.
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
    // -0.0 == 0.0 holds, so only the sign bit shows that "-0" kept its sign.
    EXPECT_EQ(std::signbit(read), std::signbit(extent)) << '"' << text << '"';
  }
}

TEST(ReadExtent, RefusesWhatIsNotAFiniteDecimalReal) {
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
  std::istringstream in("10 20");
  ReadExtent(in, "first");
  ReadExtent(in, "second");
  EXPECT_EQ(FailureOf([&] { ReadExtent(in, "third"); }, kBadInput),
            "the vessel's third extent must be a decimal number from -1.79769e+308 to "
            "1.79769e+308, got the end of input");
}

// Only a value read and not accepted may be asked for again; the end of
// input may not.
TEST(ReadCount, RefusesAValueAsRefusedAndTheEndOfInputAsAFailure) {
  const std::pair<const char *, bool> cases[] = {{"abc", true}, {"  ", false}};
  for (const auto &[input, again] : cases) {
    std::istringstream in(input);
    try {
      ReadCount(in);
      // Without this, a read that threw nothing would let the case pass.
      ADD_FAILURE() << "accepted: " << input;
    } catch (const FaceError &failure) {
      // The status is the same in both cases; only again() tells them apart.
      EXPECT_EQ(failure.status(), FaceStatus::kBadInput) << input;
      EXPECT_EQ(failure.again(), again) << input;
    }
  }
}

TEST(DropRestOfLine, DropsUpToAndWithTheLineBreak) {
  // Just one line break goes: "abc\n\n4" leaves the empty second line, not 4. With "abc" alone,
  // extracting the token has already met the end of input, and dropping the rest must bear that.
  const std::pair<const char *, const char *> cases[] = {
      {"abc 1 2\n3\n", "3"},
      {"abc\n\n4", ""},
      {"abc", ""},
      {"abc\r\n5", "5"},
  };
  for (const auto &[text, next] : cases) {
    std::istringstream in(text);
    std::string token;
    in >> token;
    DropRestOfLine(in);
    std::string rest;
    std::getline(in, rest);
    EXPECT_EQ(rest, next) << text;
  }
}

// A stream whose buffer gives `text` and then fails as `fail` does.
template <class Fail>
class FailingBuffer : public std::streambuf {
 public:
  // The get area points into the member, not the parameter, which has been moved from. A copy of
  // this object would still point into the original's text.
  FailingBuffer(std::string text, Fail fail) : text_(std::move(text)), fail_(fail) {
    setg(text_.data(), text_.data(), text_.data() + text_.size());
  }

 protected:
  // Called once the text is used up, or at the first read if it is empty. The end of input is
  // returned only if fail_ returns, and the callables passed in these tests all throw.
  int_type underflow() override {
    fail_();
    return traits_type::eof();
  }

 private:
  std::string text_;
  Fail fail_;
};

// Regression: a read error was taken for the end of input.
TEST(ReadToken, ReportsAReadErrorWithTheSystemsReason) {
  const std::string count = "the count of particles must be a whole number from 0 to 2147483647";
  // The error strikes before any character, among leading blanks, and inside a token. The 12 read
  // so far would be a valid count, but must not be accepted, since more digits might have
  // followed.
  const std::pair<std::string, int> cases[] = {{"", EISDIR}, {"  ", EBADF}, {"12", EIO}};
  for (const auto &[text, error] : cases) {
    const int code = error;
    FailingBuffer buffer(text, [code] { throw std::system_error(code, std::generic_category()); });
    std::istream in(&buffer);
    EXPECT_EQ(FailureOf([&] { ReadCount(in); }, kBadInput),
              count + ", but standard input could not be read: " + std::strerror(code))
        << '"' << text << '"';
  }
  // An error after the three extents' tokens is none of the run's business.
  FailingBuffer buffer(std::string("5 1 2 3 "),
                       [] { throw std::system_error(EIO, std::generic_category()); });
  // The blank after the 3 ends the last token, so no read has to go on to where the buffer throws.
  std::istream in(&buffer);
  EXPECT_EQ(ReadCount(in), 5);
  for (const char *which : {"first", "second", "third"}) EXPECT_NO_THROW(ReadExtent(in, which));
  // The reads must leave the stream's exception mask as they found it, empty.
  EXPECT_EQ(in.exceptions(), std::ios::goodbit);
}

TEST(DropRestOfLine, ReportsAReadErrorWithTheSystemsReason) {
  FailingBuffer buffer(std::string("abc 1"),
                       [] { throw std::system_error(EIO, std::generic_category()); });
  // The blank after "abc" lets the extraction end without an error; dropping the rest finds no
  // line break after the 1 and runs into it.
  std::istream in(&buffer);
  std::string token;
  in >> token;
  EXPECT_EQ(FailureOf([&] { DropRestOfLine(in); }, kBadInput),
            std::string("standard input could not be read: ") + std::strerror(EIO));
  EXPECT_EQ(in.exceptions(), std::ios::goodbit);
}

// Regression: memory that ran out while a token was read was taken for a
// read error.
TEST(ReadToken, LetsAFailureToObtainMemoryThrough) {
  FailingBuffer buffer(std::string("12"), [] { throw std::bad_alloc(); });
  std::istream in(&buffer);
  // The exception must arrive with its own type, not as a refusal of the input.
  EXPECT_THROW(ReadCount(in), std::bad_alloc);
}

}  // namespace
