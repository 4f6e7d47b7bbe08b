#include "study/quote.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "study/invisible.h"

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
      {"\xe2\x80\xa8", R"("\xE2\x80\xA8")"},  // U+2028, line separator
      // The marks themselves are what the quoting is tested on.
      // NOLINTNEXTLINE(misc-misleading-bidirectional)
      {"\xe2\x80\xae", R"("\xE2\x80\xAE")"},  // U+202E, right-to-left override
      // NOLINTNEXTLINE(misc-misleading-bidirectional)
      {"\xe2\x81\xa6", R"("\xE2\x81\xA6")"},  // U+2066, left-to-right isolate
  };
  ExpectQuoted(cases);
}

// Each of these looks like nothing, or like a plain space, or changes how
// what follows shows; the characters beside them are seen as they are.
TEST(Quote, EscapesEveryCharacterAReaderCannotSee) {
  const Case cases[] = {
      {"\xc2\xa0", R"("\xC2\xA0")"},                  // U+00A0, no-break space
      {"\xc2\xa1", "\"\xc2\xa1\""},                   // U+00A1, inverted exclamation mark
      {"\xc2\xad", R"("\xC2\xAD")"},                  // U+00AD, soft hyphen
      {"\xcd\x8f", R"("\xCD\x8F")"},                  // U+034F, combining grapheme joiner
      {"\xd8\x80", R"("\xD8\x80")"},                  // U+0600, Arabic number sign
      {"\xe1\x85\x9f", R"("\xE1\x85\x9F")"},          // U+115F, Hangul choseong filler
      {"\xe1\xa0\x8e", R"("\xE1\xA0\x8E")"},          // U+180E, Mongolian vowel separator
      {"\xe2\x80\x80", R"("\xE2\x80\x80")"},          // U+2000, en quad
      {"\xe2\x80\x89", R"("\xE2\x80\x89")"},          // U+2009, thin space
      {"\xe2\x80\x8b", R"("\xE2\x80\x8B")"},          // U+200B, zero width space
      {"\xe2\x80\x8d", R"("\xE2\x80\x8D")"},          // U+200D, zero width joiner
      {"\xe2\x80\x90", "\"\xe2\x80\x90\""},           // U+2010, hyphen
      {"\xe2\x80\xaf", R"("\xE2\x80\xAF")"},          // U+202F, narrow no-break space
      {"\xe2\x81\xa0", R"("\xE2\x81\xA0")"},          // U+2060, word joiner
      {"\xe2\x81\xa5", R"("\xE2\x81\xA5")"},          // U+2065, reserved, ignorable
      {"\xe3\x80\x80", R"("\xE3\x80\x80")"},          // U+3000, ideographic space
      {"\xe3\x85\xa4", R"("\xE3\x85\xA4")"},          // U+3164, Hangul filler
      {"\xe3\x85\xa5", "\"\xe3\x85\xa5\""},           // U+3165, a Hangul letter
      {"\xef\xb8\x8f", R"("\xEF\xB8\x8F")"},          // U+FE0F, variation selector-16
      {"\xef\xbb\xbf", R"("\xEF\xBB\xBF")"},          // U+FEFF, byte order mark
      {"\xef\xbf\xb0", R"("\xEF\xBF\xB0")"},          // U+FFF0, reserved, ignorable
      {"\xef\xbf\xbb", R"("\xEF\xBF\xBB")"},          // U+FFFB, interlinear annotation
      {"\xef\xbf\xbc", "\"\xef\xbf\xbc\""},           // U+FFFC, object replacement
      {"\xf3\xa0\x80\xa0", R"("\xF3\xA0\x80\xA0")"},  // U+E0020, tag space
      {"\xf3\xa0\x81\xbf", R"("\xF3\xA0\x81\xBF")"},  // U+E007F, cancel tag
      {"\xf3\xa0\x84\x80", R"("\xF3\xA0\x84\x80")"},  // U+E0100, variation selector-17
      {"\xf3\xa0\xbf\xbf", R"("\xF3\xA0\xBF\xBF")"},  // U+E0FFF, reserved, ignorable
      {"\xf3\xa1\x80\x80", "\"\xf3\xa1\x80\x80\""},   // U+E1000, unassigned, shown
      // Amid a number, so that "1000" is seen as what was given with it.
      {"1\xe2\x80\x8b"
       "000",
       "\"1\\xE2\\x80\\x8B"
       "000\""},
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

// A path is shown whole up to the longest token, escaped as any token.
TEST(QuotePath, ShowsEveryCharacterOfAPathUpToTheLongestToken) {
  const std::string deep = "/home/someone/studies/2026/december/pressure/plot.svg";
  const Case cases[] = {
      {deep, '"' + deep + '"'},
      {"/tmp/a\nb\n", R"("/tmp/a\x0Ab\x0A")"},
      {Times(kLongestToken, "d"), '"' + Times(kLongestToken, "d") + '"'},
      {Times(kLongestToken + 1, "d"),
       '"' + Times(kLongestToken, "d") + "...\" (more than 4096 characters)"},
  };
  for (const auto &[path, quoted] : cases) EXPECT_EQ(QuotePath(path), quoted) << path;
#if defined(_WIN32)
  EXPECT_EQ(QuotePath(R"(C:\Users\someone\plot.svg)"), R"("C:\Users\someone\plot.svg")");
#else
  EXPECT_EQ(QuotePath(R"(a\b.svg)"), R"("a\x5Cb.svg")");
#endif
  // The quote stays escaped everywhere: the message's own quotes end the path.
  EXPECT_EQ(QuotePath("a\"b"), R"("a\x22b")");
}

// A path alone on its line or an argument in a title: escaped as QuotePath
// escapes it, the quotes left out, so that visible characters show as
// they are.
TEST(ShowWhole, EscapesAsQuotePathWithoutTheQuotes) {
  const std::string deep = "/home/someone/studies/2026/december/pressure/plot.svg";
  const Case cases[] = {
      {deep, deep},
      {"/tmp/a\x1B[2Jb\n.svg", R"(/tmp/a\x1B[2Jb\x0A.svg)"},
      // NOLINTNEXTLINE(misc-misleading-bidirectional)
      {"/tmp/\xE2\x80\xAEgvs.svg", R"(/tmp/\xE2\x80\xAEgvs.svg)"},  // U+202E
      {"/tmp/\xFF.svg", R"(/tmp/\xFF.svg)"},
      {"a\"b", R"(a\x22b)"},
      {Times(kLongestToken, "d"), Times(kLongestToken, "d")},
      {Times(kLongestToken + 1, "d"),
       Times(kLongestToken, "d") + "... (more than 4096 characters)"},
  };
  for (const auto &[path, shown] : cases) EXPECT_EQ(ShowWhole(path), shown) << path;
#if defined(_WIN32)
  EXPECT_EQ(ShowWhole(R"(C:\Users\someone\plot.svg)"), R"(C:\Users\someone\plot.svg)");
#else
  EXPECT_EQ(ShowWhole(R"(a\b.svg)"), R"(a\x5Cb.svg)");
#endif
}

// The code points of a general category, of a line of UnicodeData.txt, a
// range being a pair of lines "<..., First>" and "<..., Last>".
void MarkCategories(std::istream &data, std::vector<bool> &marked) {
  char32_t first = 0;
  for (std::string line; std::getline(data, line);) {
    std::istringstream fields(line);
    std::string point;
    std::string name;
    std::string category;
    std::getline(fields, point, ';');
    std::getline(fields, name, ';');
    std::getline(fields, category, ';');
    const auto at = static_cast<char32_t>(std::stoul(point, nullptr, 16));
    const bool opens = name.find(", First>") != std::string::npos;
    const bool closes = name.find(", Last>") != std::string::npos;
    if (opens) first = at;
    if (opens || category.empty()) continue;
    const bool space = category == "Zs" && at != 0x20;
    if (category == "Cc" || category == "Cf" || space || category == "Zl" || category == "Zp") {
      for (char32_t p = closes ? first : at; p <= at; ++p) marked[p] = true;
    }
  }
}

// For each line "FIRST..LAST ; VALUE # ..." or "POINT ; VALUE # ..." of a
// derived property file, `mark` with the range and the value.
template <class Mark>
void ReadProperty(std::istream &data, Mark mark) {
  for (std::string line; std::getline(data, line);) {
    line = line.substr(0, line.find('#'));
    const std::size_t semicolon = line.find(';');
    if (semicolon == std::string::npos) continue;
    const std::string range = line.substr(0, semicolon);
    std::istringstream value_text(line.substr(semicolon + 1));
    std::string value;
    value_text >> value;
    const std::size_t dots = range.find("..");
    const auto first = static_cast<char32_t>(std::stoul(range, nullptr, 16));
    const auto last = dots == std::string::npos
                          ? first
                          : static_cast<char32_t>(std::stoul(range.substr(dots + 2), nullptr, 16));
    mark(first, last, value);
  }
}

// The table against Debian's copy of the Unicode Character Database
// (package unicode-data): every code point, the categories from
// UnicodeData.txt and the property from DerivedCoreProperties.txt. The
// table is Unicode 15.0's: a character a later version of the data
// assigns is not held against it. Without the data the test fails.
TEST(Invisible, HoldsExactlyTheInvisibleCodePointsOfTheUnicodeData) {
  const std::string directory = PERFEKTGAS_UNICODE_DATA;
  std::ifstream categories(directory + "/UnicodeData.txt");
  std::ifstream properties(directory + "/DerivedCoreProperties.txt");
  std::ifstream ages(directory + "/DerivedAge.txt");
  ASSERT_TRUE(categories && properties && ages)
      << "the Unicode data (package unicode-data) is missing from " << directory;
  constexpr char32_t kPoints = 0x110000;
  std::vector<bool> expected(kPoints);
  MarkCategories(categories, expected);
  ReadProperty(properties, [&](char32_t first, char32_t last, const std::string &property) {
    if (property != "Default_Ignorable_Code_Point") return;
    for (char32_t p = first; p <= last; ++p) expected[p] = true;
  });
  std::vector<bool> later(kPoints);
  ReadProperty(ages, [&](char32_t first, char32_t last, const std::string &age) {
    const std::size_t dot = age.find('.');
    const int major = std::stoi(age);
    const int minor = std::stoi(age.substr(dot + 1));
    if (major > 15 || (major == 15 && minor > 0)) {
      for (char32_t p = first; p <= last; ++p) later[p] = true;
    }
  });
  std::size_t invisible = 0;
  std::string wrong;
  for (char32_t p = 0; p < kPoints; ++p) {
    invisible += expected[p] ? 1 : 0;
    if (later[p] || Invisible(p) == expected[p]) continue;
    if (wrong.size() < 200) {
      std::ostringstream point;
      point << " U+" << std::hex << std::uppercase << static_cast<unsigned long>(p)
            << (expected[p] ? " (missing)" : " (not invisible)");
      wrong += point.str();
    }
  }
  EXPECT_EQ(wrong, "");
  // Data that parsed to nothing would agree with an empty table.
  EXPECT_GT(invisible, 4000u);
  EXPECT_FALSE(Invisible(kPoints));
  EXPECT_FALSE(Invisible(0xFFFFFFFF));
}

}  // namespace
