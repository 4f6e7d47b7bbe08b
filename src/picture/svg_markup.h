// The SVG document's markup: text made fit for XML and a line, numbers as
// the picture writes them, and tags.
#ifndef PERFEKTGAS_PICTURE_SVG_MARKUP_H
#define PERFEKTGAS_PICTURE_SVG_MARKUP_H

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

// The characters of `text` as UTF-8 sequences that XML 1.0 allows and a
// line shows: tabs and line breaks become blanks; other control
// characters, U+FFFE, U+FFFF and every byte of no valid sequence (an
// overlong form, a surrogate, beyond U+10FFFF, cut short) become U+FFFD.
std::vector<std::string> Characters(const std::string &text);

// `characters` as the text of an element or an attribute's value: the
// five characters of markup as their entities, the rest as they are.
std::string Escaped(const std::vector<std::string> &characters);

// `text` as Characters, then Escaped, make it.
std::string Escaped(const std::string &text);

// A place in the picture, pixels, to a hundredth.
std::string Px(double value);

// What an attribute of a tag is given: its name and its value, written
// as it is (escaped before, where it could hold markup).
using Attributes = std::initializer_list<std::pair<const char *, std::string>>;

// Appends the tag `name` with `attributes` to `svg`, closed by `end`: an
// empty element's "/>" and a line break unless said otherwise.
void Tag(std::string &svg, const char *name, Attributes attributes, const char *end = "/>\n");

// Appends a text element of `attributes` that holds `text` (escaped
// before), followed by `end`.
void Text(std::string &svg, Attributes attributes, const std::string &text, const char *end = "\n");

#endif
