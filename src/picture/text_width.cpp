#include "picture/text_width.h"

#include <cstdint>
#include <iterator>

#include "picture/svg_markup.h"

namespace {

// The advance widths of Liberation Sans Regular (Debian's fonts-liberation,
// LiberationSans-Regular.ttf), in thousandths of the font size, measured
// from the font's own hmtx and cmap tables by tools/advance-widths (a
// script of this program's, which prints these lines): first the
// characters U+0020 to U+007E in order,
constexpr std::uint16_t kAsciiWidths[] = {
    278, 278, 355, 556, 556, 889, 667, 191, 333, 333, 389, 584, 278, 333,  278, 278, 556, 556, 556,
    556, 556, 556, 556, 556, 556, 556, 278, 278, 584, 584, 584, 556, 1015, 667, 667, 722, 722, 667,
    611, 778, 722, 278, 500, 667, 556, 833, 722, 778, 667, 778, 722, 667,  611, 722, 667, 944, 667,
    667, 611, 278, 278, 278, 469, 556, 333, 556, 556, 500, 556, 556, 278,  556, 556, 222, 222, 500,
    222, 833, 556, 556, 556, 556, 333, 500, 278, 556, 500, 722, 500, 500,  500, 334, 260, 334, 584};

// then the others the picture writes.
struct Width {
  char32_t character;
  std::uint16_t thousandths;
};
constexpr Width kOtherWidths[] = {
    {0x2026, 1000}, {0x2212, 584}, {0x00D7, 584}, {0x25B2, 990}, {0x25BC, 990},
};

// A character the table lacks: a whole font size, as wide as the widest
// letters and the ideographs, so that the layout errs on the side of room.
constexpr std::uint16_t kFallbackWidth = 1000;

// The code point of one UTF-8 sequence, as Characters makes them (valid).
char32_t CodePoint(const std::string &sequence) {
  const auto first = static_cast<unsigned char>(sequence[0]);
  if (sequence.size() == 1) return first;
  // The lead byte's bits below its length marker, then six from each
  // continuation byte.
  constexpr unsigned kLeadMask[] = {0, 0, 0x1F, 0x0F, 0x07};
  char32_t code = first & kLeadMask[sequence.size()];
  for (std::size_t i = 1; i < sequence.size(); ++i) {
    code = (code << 6) | (static_cast<unsigned char>(sequence[i]) & 0x3FU);
  }
  return code;
}

std::uint16_t Thousandths(char32_t character) {
  constexpr char32_t kFirstAscii = 0x20;
  if (character >= kFirstAscii && character < kFirstAscii + std::size(kAsciiWidths)) {
    return kAsciiWidths[character - kFirstAscii];
  }
  for (const Width &width : kOtherWidths) {
    if (width.character == character) return width.thousandths;
  }
  return kFallbackWidth;
}

}  // namespace

double TextWidth(const std::vector<std::string> &characters, double font_size) {
  double thousandths = 0;
  for (const std::string &character : characters) thousandths += Thousandths(CodePoint(character));
  constexpr double kPerMille = 1000;
  return thousandths / kPerMille * font_size;
}

double TextWidth(const std::string &text, double font_size) {
  return TextWidth(Characters(text), font_size);
}
