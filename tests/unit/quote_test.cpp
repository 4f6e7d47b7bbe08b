#include "program/quote.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

// Tokens as bytes, with what a message shows of them.
using Case = std::pair<std::string, std::string>;

template <std::size_t N>
void ExpectQuoted(const Case (&cases)[N]) {
  for (const auto &[token, quoted] : cases) EXPECT_EQ(Quote(token), quoted) << token;
}

TEST(Quote, KeepsPrintableAsciiAndEscapesItsDelimiters) {
  const Case cases[] = {
      {"", "\"\""},       {"abc", "\"abc\""},      {"12.5", "\"12.5\""},
      {" ~!", "\" ~!\""}, {"a\"b", R"("a\x22b")"}, {"a\\b", R"("a\x5Cb")"},
  };
  ExpectQuoted(cases);
}

TEST(Quote, EscapesControlCharactersByteForByte) {
  const Case cases[] = {
      {std::string(1, '\0'), R"("\x00")"},
      {"\x01\t\n\r", R"("\x01\x09\x0A\x0D")"},
      {"\x1b[2J", R"("\x1B[2J")"},
      {"\x1f", R"("\x1F")"},
      {"\x7f", R"("\x7F")"},                  // DEL
      {"\xc2\x80", R"("\xC2\x80")"},          // U+0080, the first C1 control
      {"\xc2\x85", R"("\xC2\x85")"},          // U+0085, next line
      {"\xc2\x9f", R"("\xC2\x9F")"},          // U+009F, the last C1 control
      {"\xc2\xa0", "\"\xc2\xa0\""},           // U+00A0, no control
      {"\xe2\x80\xa8", R"("\xE2\x80\xA8")"},  // U+2028, line separator
      // The very characters the quoting must not let through:
      // NOLINTNEXTLINE(misc-misleading-bidirectional)
      {"\xe2\x80\xae", R"("\xE2\x80\xAE")"},  // U+202E, right-to-left override
      // NOLINTNEXTLINE(misc-misleading-bidirectional)
      {"\xe2\x81\xa6", R"("\xE2\x81\xA6")"},  // U+2066, left-to-right isolate
      {"\xe2\x80\x8b", "\"\xe2\x80\x8b\""},   // U+200B, zero width space: shown
  };
  ExpectQuoted(cases);
}

TEST(Quote, KeepsValidMultibyteUtf8) {
  const Case cases[] = {
      {"\xc3\xa9", "\"\xc3\xa9\""},          // U+00E9
      {"\xdf\xbf", "\"\xdf\xbf\""},          // U+07FF, the last of 2 bytes
      {"\xe0\xa0\x80", "\"\xe0\xa0\x80\""},  // U+0800, the first of 3
      {"\xe2\x82\xac"
       "5",
       "\"\xe2\x82\xac"
       "5\""},                                       // U+20AC
      {"\xed\x9f\xbf", "\"\xed\x9f\xbf\""},          // U+D7FF, below the surrogates
      {"\xee\x80\x80", "\"\xee\x80\x80\""},          // U+E000, above them
      {"\xef\xbf\xbd", "\"\xef\xbf\xbd\""},          // U+FFFD
      {"\xf0\x90\x80\x80", "\"\xf0\x90\x80\x80\""},  // U+10000, the first of 4
      {"\xf0\x9f\x98\x80", "\"\xf0\x9f\x98\x80\""},  // U+1F600
      {"\xf4\x8f\xbf\xbf", "\"\xf4\x8f\xbf\xbf\""},  // U+10FFFF, the last
  };
  ExpectQuoted(cases);
}

TEST(Quote, EscapesEveryByteOfNoValidSequence) {
  const Case cases[] = {
      {"\x80", R"("\x80")"},  // a continuation byte alone
      {"a\xbf"
       "b",
       R"("a\xBFb")"},
      {"\xc3", R"("\xC3")"},  // cut short at the end
      {"\xc3"
       "a",
       R"("\xC3a")"},  // cut short by ASCII
      {"\xe2\x82", R"("\xE2\x82")"},
      {"\xf0\x9f\x98", R"("\xF0\x9F\x98")"},
      {"\xc0\xaf", R"("\xC0\xAF")"},                  // overlong '/'
      {"\xc1\xbf", R"("\xC1\xBF")"},                  // overlong U+007F
      {"\xe0\x9f\xbf", R"("\xE0\x9F\xBF")"},          // overlong U+07FF
      {"\xf0\x8f\xbf\xbf", R"("\xF0\x8F\xBF\xBF")"},  // overlong U+FFFF
      {"\xed\xa0\x80", R"("\xED\xA0\x80")"},          // U+D800, a surrogate
      {"\xed\xbf\xbf", R"("\xED\xBF\xBF")"},          // U+DFFF, a surrogate
      {"\xf4\x90\x80\x80", R"("\xF4\x90\x80\x80")"},  // U+110000, beyond Unicode
      {"\xf5\x80\x80\x80", R"("\xF5\x80\x80\x80")"},
      {"\xfe\xff", R"("\xFE\xFF")"},
      {"\xc3\xc3\xa9", "\"\\xC3\xc3\xa9\""},  // a lead, then a whole sequence
  };
  ExpectQuoted(cases);
}

// `count` copies of `character`.
std::string Times(std::size_t count, const std::string &character) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += character;
  return text;
}

TEST(Quote, CutsLongTokensAtFortyCharactersNotBytes) {
  const std::string e = "\xc3\xa9";
  const Case cases[] = {
      {Times(40, "x"), '"' + Times(40, "x") + '"'},
      {Times(41, "x"), '"' + Times(40, "x") + "...\" (41 characters)"},
      {Times(40, e), '"' + Times(40, e) + '"'},
      {Times(41, e), '"' + Times(40, e) + "...\" (41 characters)"},
      // The cut falls after the 40th character, not inside the 41st.
      {Times(39, "x") + "\xf0\x9f\x98\x80" + "\xf0\x9f\x98\x80",
       '"' + Times(39, "x") + "\xf0\x9f\x98\x80...\" (41 characters)"},
      // An escaped byte is one character, however many it takes to show.
      {Times(41, "\x01"), '"' + Times(40, "\\x01") + "...\" (41 characters)"},
      {Times(40, "\x01"), '"' + Times(40, "\\x01") + '"'},
  };
  ExpectQuoted(cases);
}

// Of a token longer than the longest read, only the start is known.
TEST(Quote, CountsOnlyTheKnownStartOfAnOverlongToken) {
  const std::string e = "\xc3\xa9";
  const Case cases[] = {
      {Times(kLongestToken, "7"), '"' + Times(40, "7") + "...\" (4096 characters)"},
      {Times(kLongestToken + 1, "7"), '"' + Times(40, "7") + "...\" (more than 4096 characters)"},
      {Times(kLongestToken, e), '"' + Times(40, e) + "...\" (more than 2048 characters)"},
      // The sequence the start's end cuts is no character of it.
      {"x" + Times(kLongestToken, e), "\"x" + Times(39, e) + "...\" (more than 2048 characters)"},
  };
  ExpectQuoted(cases);
}

}  // namespace
