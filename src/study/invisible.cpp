#include "study/invisible.h"

#include <algorithm>
#include <iterator>

namespace {

struct Range {
  char32_t first;
  char32_t last;  // included
};

// The code points of Invisible, in ascending order, adjacent ones joined:
// Unicode 15.0's general categories Cc, Cf, Zs (without U+0020), Zl and Zp
// and its property Default_Ignorable_Code_Point. A unit test checks the
// table against the Unicode Character Database.
constexpr Range kInvisible[] = {
    {0x0000, 0x001F},   {0x007F, 0x00A0},   {0x00AD, 0x00AD},   {0x034F, 0x034F},
    {0x0600, 0x0605},   {0x061C, 0x061C},   {0x06DD, 0x06DD},   {0x070F, 0x070F},
    {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x115F, 0x1160},   {0x1680, 0x1680},
    {0x17B4, 0x17B5},   {0x180B, 0x180F},   {0x2000, 0x200F},   {0x2028, 0x202F},
    {0x205F, 0x206F},   {0x3000, 0x3000},   {0x3164, 0x3164},   {0xFE00, 0xFE0F},
    {0xFEFF, 0xFEFF},   {0xFFA0, 0xFFA0},   {0xFFF0, 0xFFFB},   {0x110BD, 0x110BD},
    {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A},
    {0xE0000, 0xE0FFF},
};

}  // namespace

bool Invisible(char32_t point) {
  // The first range that does not end before the point holds it, if any does.
  const Range *const range =
      std::lower_bound(std::begin(kInvisible), std::end(kInvisible), point,
                       [](const Range &candidate, char32_t p) { return candidate.last < p; });
  return range != std::end(kInvisible) && range->first <= point;
}
