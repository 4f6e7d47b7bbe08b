#include "fast/blocksum.h"

#include <cfloat>
#include <cmath>
#include <limits>

#include "fast/binade.h"

namespace fast {

Scale ScaleFor(double unit, double sign) {
  if (!(unit > 0)) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    return {nan, nan};
  }
  const int k = -std::ilogb(unit);
  return {sign * std::ldexp(1.0, k / 2), std::ldexp(1.0, k - k / 2)};
}

BlockSum Summarize(const double *terms, std::size_t count, double unit, double sign) {
  BlockSum block;
  block.unit = unit;
  block.first = count > 0 ? terms[0] : 0;
  block.exact = true;
  block.uniform = true;
  const Scale scale = ScaleFor(unit, sign);
  for (std::size_t i = 0; i < count; ++i) {
    const double y = terms[i] * scale.high * scale.low;
    if (y >= 0 && y < kTwo52) {
      // 2^52 + y lies where doubles are the integers: the addition rounds
      // y to the nearest one, ties to even, and the subtraction is exact.
      const double rounded = (y + kTwo52) - kTwo52;
      const double rest = y - rounded;
      if (rest == 0.5 || rest == -0.5) block.exact = false;
      block.units += rounded;
    } else {
      block.exact = false;
    }
    if (Bits(terms[i]) != Bits(block.first)) block.uniform = false;
    if (std::isnan(terms[i]) || terms[i] * sign == -kInfinity) block.spoils = true;
  }
  return block;
}

// Why the block's integer is the sum's: with |S| = I*u in its binade and
// every |x|/u rounding to r without a tie, S + x (x of S's sign) is
// sign*(I + r)*u as long as I + r < 2^53, since the exact sum lies within
// u/2 of it and below 2^(E+1). The terms are non-negative multiples of u
// once rounded, so the partial sums only grow: if the last stays below
// 2^53, all do. A sum of doubles that are integers is exact below 2^53 and
// at least 2^53 when the true sum is, so the one comparison decides.
bool AddBlock(double &sum, const BlockSum &block, double sign) {
  // x + x + ... gives x + S for an infinity or a zero x, whatever S that
  // is not a NaN: the first addition settles what the others keep.
  if (block.uniform && (block.first == 0 || std::isinf(block.first)) && !std::isnan(sum)) {
    sum = block.first + sum;
    return true;
  }
  // inf + x is inf for every x but a NaN and -inf: once a sum of terms of
  // one sign overflows, it stays where it is.
  if (sum * sign == kInfinity && !block.spoils) return true;
  if (!block.exact) return false;
  const double magnitude = sign * sum;
  if (!(magnitude > 0 && magnitude <= DBL_MAX) || std::ilogb(magnitude) < kLeastExponent) {
    return false;
  }
  const double unit = Unit(magnitude);
  if (unit != block.unit) return false;
  const double integer = magnitude / unit + block.units;
  if (!(integer < kTwo53)) return false;
  sum = sign * (integer * unit);
  return true;
}

}  // namespace fast
