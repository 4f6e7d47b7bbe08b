#include "rules/power.h"

#include <cmath>

namespace {

// 128-bit whole numbers: the squares below need up to 112 bits. GCC and
// Clang have them on every target the program is built for (x86-64,
// aarch64, wasm32); the name __uint128_t, unlike the keyword __int128,
// draws no warning from -Wpedantic.
using Wide = __uint128_t;

// Where the exact count^1.5 lies against the double `y` > 0: -1 when below
// the midpoint between y and the double below it, 1 when above the midpoint
// between y and the double above, 0 in between (y is the nearest double).
// The exact value never is a midpoint: it is a whole number (count a
// square) or irrational. Both sides are compared squared, as whole numbers:
// count^3 against mid^2, where mid = X * 2^s with X a whole number.
int Side(double y, std::uint64_t count) {
  int exponent = 0;
  std::frexp(y, &exponent);
  // y = f * 2^(exponent - 1), 1 <= f < 2, and its ulp is 2^(exponent - 53);
  // in units of 2^s, s = exponent - 55, y is a whole number Y < 2^55, its
  // ulp 4 units and so its midpoints 2 units away; at a power of two the
  // double below is half as far, its midpoint 1 unit away. For counts of
  // at least 1, y >= 1 and y < 2^47, so -108 <= 2s <= -16.
  const int s = exponent - 55;
  const auto units = static_cast<std::uint64_t>(std::ldexp(y, -s));
  const std::uint64_t above = units + 2;
  const std::uint64_t below = units == std::uint64_t{1} << 54 ? units - 1 : units - 2;
  // count^3 < 2^93; times 2^(-2s) it stays near y^2 * 2^(-2s) < 2^110.
  const Wide cube = static_cast<Wide>(count) * count * count;
  const Wide scaled = cube << (-2 * s);
  if (scaled < static_cast<Wide>(below) * below) return -1;
  if (scaled > static_cast<Wide>(above) * above) return 1;
  return 0;
}

}  // namespace

double ThreeHalvesPower(std::int32_t count) {
  if (count <= 0) return 0;
  const double n = count;
  // Two roundings (the root, the product) leave y within 2 ulps of the
  // exact power; each step moves it one double toward it, so the loop ends
  // after at most two.
  double y = n * std::sqrt(n);
  for (int side = Side(y, static_cast<std::uint64_t>(count)); side != 0;
       side = Side(y, static_cast<std::uint64_t>(count))) {
    y = std::nextafter(y, side < 0 ? 0.0 : 2 * y);
  }
  return y;
}
