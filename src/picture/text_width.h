// How wide a text of the picture is drawn: the font's advance widths, so
// that the layout keeps every text inside the picture and apart from the
// others.
#ifndef PERFEKTGAS_PICTURE_TEXT_WIDTH_H
#define PERFEKTGAS_PICTURE_TEXT_WIDTH_H

#include <string>
#include <vector>

// The family the picture's texts are drawn in, as its font-family says:
// Liberation Sans, or Arial, which has the same advance widths, or else
// the browser's sans-serif.
inline constexpr const char *kFontFamily = "Liberation Sans, Arial, sans-serif";

// The width of `characters` (as Characters gives them, each one UTF-8
// sequence) at `font_size` pixels: the sum of their advance widths in
// Liberation Sans Regular, a character it lacks as wide as the font size
// (the widest common characters are no wider). No kerning: the picture
// writes none, and the layout leaves room beyond the sum.
double TextWidth(const std::vector<std::string> &characters, double font_size);

// The same of the UTF-8 text `text`, read as Characters reads it.
double TextWidth(const std::string &text, double font_size);

#endif
