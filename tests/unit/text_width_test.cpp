#include "picture/text_width.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Widths read off the font by hand (its hmtx, in units of 2048 a font
// size, as thousandths): "1" and "0" 1139 units, 556; "W" 1933, 944; "i"
// 455, 222; "-" 682, 333; a blank 569, 278.
TEST(TextWidthTest, TheSumOfTheFontsAdvanceWidthsAtTheFontSize) {
  struct Case {
    std::string text;
    double thousandths;
  };
  const Case cases[] = {
      {"", 0},
      {"10", 556 + 556},
      {"Wi", 944 + 222},
      {"-1 0", 333 + 556 + 278 + 556},
      // Beyond ASCII: the ellipsis, the times sign and the triangles the
      // picture writes are in the table.
      {"\xE2\x80\xA6", 1000},
      {"\xC3\x97", 584},
      {"\xE2\x96\xB2", 990},
      // Characters it lacks count a whole font size: an accented letter,
      // an ideograph, and U+FFFD, which stands for bytes of no character.
      {"\xC3\xA9", 1000},
      {"\xE4\xB8\xAD", 1000},
      {"\xFF", 1000},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(TextWidth(c.text, 11), c.thousandths / 1000 * 11) << c.text;
    EXPECT_EQ(TextWidth(c.text, 10), c.thousandths / 1000 * 10) << c.text;
  }
}

TEST(TextWidthTest, TheFamilyNamedIsTheOneMeasuredWithItsGenericFallback) {
  EXPECT_EQ(std::string(kFontFamily), "Liberation Sans, Arial, sans-serif");
}

}  // namespace
