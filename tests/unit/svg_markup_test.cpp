/*
 * Pins the exact bytes of the SVG writing helpers. Text is first cut into characters or escaped,
 * with blanks and U+FFFD put in for what cannot be kept, and numbers become fixed two-decimal
 * strings. The element writers then append to a string the caller owns, so the order of calls is
 * the order of the output.
 */
#include "picture/svg_markup.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

const std::string kReplacement = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

using CharacterList = std::vector<std::string>;

TEST(Characters, KeepsWhatALineShowsAndReplacesWhatXmlOrALineCannotHold) {
  const std::pair<std::string, CharacterList> cases[] = {
      {"", {}},
      {"a b", {"a", " ", "b"}},
      {"a\tb\nc\r", {"a", " ", "b", " ", "c", " "}},
      {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", {"\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80"}},
      // Controls, C0 and C1, and the two noncharacters XML refuses: one each.
      {std::string("\x00\x1B\x7F", 3), {kReplacement, kReplacement, kReplacement}},
      {"\xC2\x85", {kReplacement}},
      {"\xEF\xBF\xBE\xEF\xBF\xBF", {kReplacement, kReplacement}},
      // No valid sequence: every byte of it.
      {"\xC0\xAF", {kReplacement, kReplacement}},                    // overlong
      {"\xED\xA0\x80", {kReplacement, kReplacement, kReplacement}},  // surrogate
      {"\xF4\x90\x80\x80", {kReplacement, kReplacement, kReplacement, kReplacement}},
      {"\xE2\x82", {kReplacement, kReplacement}},  // cut short
      {"\x80x", {kReplacement, "x"}},              // a lone continuation
  };
  for (const auto &[text, characters] : cases) EXPECT_EQ(Characters(text), characters) << text;
}

TEST(Escaped, WritesTheFiveCharactersOfMarkupAsEntities) {
  EXPECT_EQ(Escaped(std::string("<a b='c'>&\"")), "&lt;a b=&apos;c&apos;&gt;&amp;&quot;");
  // The tab turns into a blank and the stray byte 0xFF into U+FFFD, so escaping makes the same
  // substitutions as Characters.
  EXPECT_EQ(Escaped(std::string("x\ty\xFF")), "x y" + kReplacement);
}

TEST(Px, IsAPlaceToAHundredth) {
  // 1.005 is a little below its decimal as a double, so rounds down.
  const std::pair<double, std::string> cases[] = {
      {2.5, "2.50"}, {1.005, "1.00"}, {88, "88.00"}, {-0.001, "-0.00"}, {799.996, "800.00"}};
  for (const auto &[value, text] : cases) EXPECT_EQ(Px(value), text);
}

TEST(Tag, WritesTheAttributesInTheirOrderAndTheEndGiven) {
  std::string svg = "<g>";
  Tag(svg, "line", {{"x1", "1"}, {"y1", "2"}});
  // Passing ">" replaces the default end "/>" plus newline, so the group stays open and the next
  // element follows on the same line.
  Tag(svg, "g", {{"class", "tick"}}, ">");
  Tag(svg, "rect", {});
  EXPECT_EQ(svg, "<g><line x1=\"1\" y1=\"2\"/>\n<g class=\"tick\"><rect/>\n");
}

TEST(Text, HoldsItsTextAsGiven) {
  std::string svg;
  // The entity comes out unchanged, not as "&amp;amp;": a caller must escape its text before this
  // call.
  Text(svg, {{"x", "3"}}, "a &amp; b");
  Text(svg, {}, "c", "");
  EXPECT_EQ(svg, "<text x=\"3\">a &amp; b</text>\n<text>c</text>");
}

}  // namespace
