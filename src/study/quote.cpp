#include "study/quote.h"

#include <cstdio>

#include "platform/system.h"
#include "study/invisible.h"

namespace {

// Bytes of the valid UTF-8 sequence that starts at token[at], which sets
// `point` to its code point; 0 where none starts there. Valid means the
// shortest encoding of a code point up to U+10FFFF that is no surrogate:
// the ranges of the second byte below rule out the overlong encodings
// (after E0 and F0), the surrogates (after ED) and what lies beyond
// U+10FFFF (after F4).
std::size_t Sequence(const std::string &token, std::size_t at, char32_t &point) {
  const auto lead = static_cast<unsigned char>(token[at]);
  std::size_t length = 0;
  unsigned low = 0x80;   // least second byte
  unsigned high = 0xBF;  // greatest second byte
  if (lead < 0x80) {
    point = lead;
    return 1;
  }
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;  // a continuation byte, C0, C1 or F5 to FF: never a lead
  }
  if (token.size() - at < length) return 0;
  point = lead & (0x7Fu >> length);
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(token[at + i]);
    if (next < (i == 1 ? low : 0x80u) || next > (i == 1 ? high : 0xBFu)) return 0;
    point = (point << 6) | (next & 0x3Fu);
  }
  return length;
}

// Whether a code point is shown as it is: not one a reader cannot see
// (see invisible.h), nor the quote or backslash that delimit and escape.
bool ShownAsIs(char32_t point) { return !Invisible(point) && point != '"' && point != '\\'; }

void Escape(const char *bytes, std::size_t length, std::string &quoted) {
  for (std::size_t i = 0; i < length; ++i) {
    char escaped[5];
    std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned char>(bytes[i]));
    quoted += escaped;
  }
}

}  // namespace

std::size_t CharacterAt(const std::string &text, std::size_t at) {
  char32_t point = 0;
  const std::size_t length = Sequence(text, at, point);
  return length == 0 ? 1 : length;
}

namespace {

// The token quoted with at most `shown` of its characters, and the
// backslash as it is where `separator` says it divides a path's folders;
// between double quotes where `quotes` says so.
std::string QuoteShowing(const std::string &token, std::size_t shown, bool separator,
                         bool quotes = true) {
  // Of a token longer than the longest read, a reader has only the start
  // and the byte after it; the characters counted are the start's.
  const bool whole = token.size() <= kLongestToken;
  const std::size_t known = whole ? token.size() : kLongestToken;
  const std::string quote = quotes ? "\"" : "";
  std::string quoted = quote;
  std::size_t characters = 0;
  for (std::size_t at = 0; at < known; ++characters) {
    char32_t point = 0;
    const std::size_t length = Sequence(token, at, point);
    // A sequence the end of the start cuts is no character of the start.
    if (at + length > known) break;
    const std::size_t bytes = length == 0 ? 1 : length;
    if (characters < shown) {
      if (length != 0 && (ShownAsIs(point) || (separator && point == U'\\'))) {
        quoted.append(token, at, bytes);
      } else {
        Escape(token.data() + at, bytes, quoted);
      }
    }
    at += bytes;
  }
  if (whole && characters <= shown) return quoted + quote;
  return quoted + "..." + quote + " (" + (whole ? "" : "more than ") + std::to_string(characters) +
         " characters)";
}

// On Windows the backslash divides a path's folders.
constexpr bool kBackslashSeparates = kWindows;

}  // namespace

std::string Quote(const std::string &token) { return QuoteShowing(token, kQuoted, false); }

std::string QuotePath(const std::string &path) {
  return QuoteShowing(path, kLongestToken, kBackslashSeparates);
}

std::string ShowWhole(const std::string &text) {
  return QuoteShowing(text, kLongestToken, kBackslashSeparates, false);
}
