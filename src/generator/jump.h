// Where the two generators' streams stand at any position: a block of raw
// values from any value number on, in microseconds, and the steps by which
// the next block follows from one at hand. The generator's own header,
// included by its sources alone.
#ifndef PERFEKTGAS_GENERATOR_JUMP_H
#define PERFEKTGAS_GENERATOR_JUMP_H

#include <cstddef>
#include <cstdint>

#include "generator/kind.h"

namespace jump {

// glibc's shorter lag: r[i] = r[i-31] + r[i-3] (see jump.cpp).
constexpr unsigned kShortLag = 3;

// The Windows C runtime: x <- 214013 x + 2531011 mod 2^32 from x = s after
// srand(s) (unseeded: s = 1); each value is bits 16..30 of the new x. Bits
// 0..30 of the new x depend only on bits 0..30 of the old one, so seeds s
// and s + 2^31 give one sequence of values. The raw value behind value
// number k is the state after k + 1 steps. k steps are an affine map again,
// composed by squaring.
struct Affine {
  std::uint32_t multiplier;
  std::uint32_t increment;
};

constexpr Affine kMsvcrtStep = {214013u, 2531011u};

// f after g.
constexpr Affine Compose(const Affine &f, const Affine &g) {
  return {f.multiplier * g.multiplier, f.multiplier * g.increment + f.increment};
}

constexpr Affine Power(Affine step, std::uint64_t count) {
  Affine result = {1u, 0u};
  for (; count != 0; count >>= 1) {
    if (count & 1u) result = Compose(step, result);
    step = Compose(step, step);
  }
  return result;
}

// One block further: every raw value of a block moves by the same 34 steps.
constexpr Affine kMsvcrtBlock = Power(kMsvcrtStep, kGeneratorBlock);

constexpr std::uint32_t Apply(const Affine &f, std::uint32_t x) {
  return f.multiplier * x + f.increment;
}

// Raw values first .. first+33 after srand(seed) of `g`, to block[0],
// block[stride], ... (the raw value behind value number k: for glibc
// R_k, see jump.cpp; for the Windows runtime the state after k + 1 steps).
void Fill(Generator g, std::uint32_t seed, std::uint64_t first, std::uint32_t *block,
          std::size_t stride);

}  // namespace jump

#endif
