/*
 * Turns text into markup and appends it to the SVG string. Raw text is first split into valid
 * characters, then escaped; Tag and Text write what they are given unchanged, so escaping has to
 * come before them. Text builds its opening tag through Tag.
 */
#include "picture/svg_markup.h"

#include "text/shortest.h"

namespace {

// U+FFFD, the replacement character, in UTF-8.
constexpr char kReplacement[] = "\xEF\xBF\xBD";

}  // namespace

std::vector<std::string> Characters(const std::string &text) {
  std::vector<std::string> characters;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // Stays 0 for a byte that can start no sequence: a continuation byte, 0xC0, 0xC1, or 0xF5 and
    // above.
    std::size_t length = 0;
    char32_t code = 0;
    char32_t least = 0;  // the least code point of a sequence this long
    if (lead < 0x80) {
      length = 1;
      code = lead;
    } else if (lead >= 0xC2 && lead < 0xE0) {
      length = 2;
      code = lead & 0x1Fu;
      least = 0x80;
    } else if (lead >= 0xE0 && lead < 0xF0) {
      length = 3;
      code = lead & 0x0Fu;
      least = 0x800;
    } else if (lead >= 0xF0 && lead < 0xF5) {
      length = 4;
      code = lead & 0x07u;
      least = 0x10000;
    }
    // The length is checked first, so the loop reads no byte past the end.
    bool valid = length > 0 && i + length <= text.size();
    for (std::size_t k = 1; valid && k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      valid = (next & 0xC0u) == 0x80u;
      code = (code << 6) | (next & 0x3Fu);
    }
    // Comparing with the least rejects overlong forms: E0 80 80 decodes to 0, below 0x800.
    valid = valid && code >= least && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
    if (!valid) {
      characters.emplace_back(kReplacement);
      // Skips one byte only, so that what follows is read afresh: E2 41 gives U+FFFD, then "A".
      ++i;
      continue;
    }
    if (code == '\t' || code == '\n' || code == '\r') {
      characters.emplace_back(" ");
    } else if (code < 0x20 || (code >= 0x7F && code < 0xA0) || code == 0xFFFE || code == 0xFFFF) {
      characters.emplace_back(kReplacement);
    } else {
      characters.push_back(text.substr(i, length));
    }
    i += length;
  }
  return characters;
}

// Each character is replaced once, in a single pass, so the "&" of an entity written here is not
// escaped again.
std::string Escaped(const std::vector<std::string> &characters) {
  std::string escaped;
  for (const std::string &character : characters) {
    if (character == "&") {
      escaped += "&amp;";
    } else if (character == "<") {
      escaped += "&lt;";
    } else if (character == ">") {
      escaped += "&gt;";
    } else if (character == "\"") {
      escaped += "&quot;";
    } else if (character == "'") {
      escaped += "&apos;";
    } else {
      escaped += character;
    }
  }
  return escaped;
}

std::string Escaped(const std::string &text) { return Escaped(Characters(text)); }

std::string Px(double value) { return FixedForm(value, 2); }

void Tag(std::string &svg, const char *name, Attributes attributes, const char *end) {
  svg += '<';
  svg += name;
  for (const auto &[attribute, value] : attributes) {
    svg += ' ';
    svg += attribute;
    svg += "=\"";
    svg += value;
    svg += '"';
  }
  svg += end;
}

void Text(std::string &svg, Attributes attributes, const std::string &text, const char *end) {
  // Ends the tag with ">" in place of the default "/>", which would close the element before its
  // text.
  Tag(svg, "text", attributes, ">");
  svg += text;
  svg += "</text>";
  svg += end;
}
