#include "generator/jump.h"

namespace jump {

namespace {

// ---- glibc -----------------------------------------------------------------
//
// random() after srandom(s) keeps r[i] mod 2^32 with (unseeded: s = 1)
//   r[0] = s, r[i] = 16807 * r[i-1] mod 2147483647 for i = 1..30,
//   r[i] = r[i-31] for i = 31..33,
//   r[i] = r[i-31] + r[i-3] for i >= 34,
// and its k-th value (k from 0) is r[k + 344] >> 1: seeding discards 310.
// Here R_k = r[k + 344] is the raw value behind value number k.

// The seeding's multiplier and modulus (Park and Miller's minimal standard
// generator) and Schrage's split of the modulus, 2147483647 = 16807 * 127773
// + 2836, which keeps 16807 * r within 32 bits.
constexpr std::int64_t kSeedMultiplier = 16807;
constexpr std::int64_t kSeedModulus = 2147483647;
constexpr std::int64_t kSeedQuotient = 127773;
constexpr std::int64_t kSeedRemainder = 2836;
constexpr unsigned kDegree = 31;      // the longest lag, and the size of a full state
constexpr unsigned kDiscarded = 344;  // r index of value number 0

// The recurrence is linear over Z/2^32: R_{k+31} = R_k + R_{k+28} for every
// k >= 0 (it holds from r[34] on, and R_0 = r[344]), so its characteristic
// polynomial is x^31 - x^28 - 1. With x^k mod that polynomial = sum c_j x^j,
// R_k = sum c_j R_j: a jump is a polynomial power and one dot product with
// the first 31 raw values. Coefficients are unsigned and wrap mod 2^32.
struct Poly {
  std::uint32_t c[kDegree];
};

// a * b mod (x^31 - x^28 - 1).
Poly Multiply(const Poly &a, const Poly &b) {
  std::uint32_t product[2 * kDegree - 1] = {};
  for (unsigned i = 0; i < kDegree; ++i)
    for (unsigned j = 0; j < kDegree; ++j) product[i + j] += a.c[i] * b.c[j];
  // x^d = x^(d-3) + x^(d-31) for d >= 31; from the top down, so that terms
  // folded onto degrees 31..33 are folded again.
  for (unsigned d = 2 * kDegree - 2; d >= kDegree; --d) {
    product[d - kShortLag] += product[d];
    product[d - kDegree] += product[d];
  }
  Poly result{};
  for (unsigned j = 0; j < kDegree; ++j) result.c[j] = product[j];
  return result;
}

// R_0..R_30 after srandom(seed): the first full state of value number 0,
// kept one block longer, R_0..R_63, so that a block at any position is a
// dot product of one jump's coefficients with a stretch of it (see
// FillGlibc). glibc keeps the seed in a 32-bit signed word, so a seed of 2^31 or more
// enters the minimal standard generator as seed - 2^32 (negative), and its
// truncating division and remainder give r[1] in [0, 2^31) again; r[0]
// itself keeps all 32 bits of the seed. Seed 0 is taken as 1.
struct GlibcWindow {
  static constexpr unsigned kLength = kDegree + kGeneratorBlock - 1;
  std::uint32_t raw[kLength]{};

  explicit GlibcWindow(std::uint32_t seed) {
    if (seed == 0) seed = 1;
    std::uint32_t r[kDiscarded + kLength];
    r[0] = seed;
    // The signed word, as a two's complement 32-bit int holds the seed's bits.
    std::int64_t word =
        seed <= INT32_MAX ? std::int64_t{seed} : std::int64_t{seed} - (std::int64_t{1} << 32);
    for (unsigned i = 1; i < kDegree; ++i) {
      // Schrage: 16807 * word mod 2147483647 within the word's range; / and
      // % truncate towards zero as glibc's do.
      word = kSeedMultiplier * (word % kSeedQuotient) - kSeedRemainder * (word / kSeedQuotient);
      if (word < 0) word += kSeedModulus;
      r[i] = static_cast<std::uint32_t>(word);
    }
    for (unsigned i = kDegree; i < kDegree + kShortLag; ++i) r[i] = r[i - kDegree];
    for (unsigned i = kDegree + kShortLag; i < kDiscarded + kLength; ++i)
      r[i] = r[i - kDegree] + r[i - kShortLag];
    for (unsigned j = 0; j < kLength; ++j) raw[j] = r[kDiscarded + j];
  }
};

// x^(2^i) mod the polynomial for every bit of a 64-bit position, computed
// once (they do not depend on the seed), so that a jump is at most one
// multiplication per set bit of it.
struct GlibcPowers {
  Poly power_of_two[64]{};

  GlibcPowers() {
    power_of_two[0].c[1] = 1;
    for (unsigned i = 1; i < 64; ++i)
      power_of_two[i] = Multiply(power_of_two[i - 1], power_of_two[i - 1]);
  }
};

const GlibcPowers &Powers() {
  static const GlibcPowers powers;
  return powers;
}

// x^first mod the polynomial: the jump to value number `first`, the same
// for every seed. Jumps made on this thread are kept by their position, one
// a slot, since the runs of one count jump to the same places whatever
// their seeds: their last particles, their lanes, and the blocks they
// replay where their sums change binade, which lie alike. A jump is up to
// 64 multiplications, some 20 us; a kept one a look-up.
Poly PowerAt(std::uint64_t first) {
  struct Kept {
    std::uint64_t first = 0;
    Poly power{};
    bool valid = false;
  };
  // Several times the jumps of one run (about 80 at 10^6 particles); 34 KiB
  // a thread.
  constexpr unsigned kKeptBits = 8;
  thread_local Kept kept[1u << kKeptBits];
  // Fibonacci hashing: nearby positions, such as a run's lanes, land apart.
  Kept &slot = kept[(first * 0x9E3779B97F4A7C15u) >> (64 - kKeptBits)];
  if (slot.valid && slot.first == first) return slot.power;
  const GlibcPowers &powers = Powers();
  slot.power = Poly{};
  slot.power.c[0] = 1;
  for (unsigned i = 0; i < 64; ++i)
    if ((first >> i) & 1u) slot.power = Multiply(slot.power, powers.power_of_two[i]);
  slot.first = first;
  slot.valid = true;
  return slot.power;
}

// R_first .. R_{first+33} of the stream whose first state is `window`.
// The recurrence does not depend on where it starts: x^first = sum c_i x^i
// gives R_{first+j} = sum c_i R_{i+j} for every j, one product of the same
// coefficients with the window shifted by j, which vectorizes over j.
void FillGlibc(const GlibcWindow &window, std::uint64_t first, std::uint32_t *block,
               std::size_t stride) {
  const Poly power = PowerAt(first);
  std::uint32_t values[kGeneratorBlock] = {};
  for (unsigned i = 0; i < kDegree; ++i) {
    for (std::size_t j = 0; j < kGeneratorBlock; ++j) values[j] += power.c[i] * window.raw[i + j];
  }
  for (std::size_t j = 0; j < kGeneratorBlock; ++j) block[j * stride] = values[j];
}

// ---- Windows C runtime -----------------------------------------------------
//
// The step and its powers are in jump.h, where the lanes take them from.
void FillMsvcrt(std::uint32_t seed, std::uint64_t first, std::uint32_t *block, std::size_t stride) {
  std::uint32_t x = Apply(kMsvcrtStep, Apply(Power(kMsvcrtStep, first), seed));
  for (std::size_t j = 0; j < kGeneratorBlock; ++j) {
    block[j * stride] = x;
    x = Apply(kMsvcrtStep, x);
  }
}

// The first state after srandom(seed), kept for the last seed seen on this
// thread: a run jumps a dozen times from it (its lanes and its last
// particles), and making it takes 375 steps of the seeding.
const GlibcWindow &WindowOf(std::uint32_t seed) {
  thread_local std::uint32_t kept_seed = 1;
  thread_local GlibcWindow kept(1);
  if (seed != kept_seed) {
    kept = GlibcWindow(seed);
    kept_seed = seed;
  }
  return kept;
}

}  // namespace

void Fill(Generator g, std::uint32_t seed, std::uint64_t first, std::uint32_t *block,
          std::size_t stride) {
  if (g == Generator::kGlibc)
    FillGlibc(WindowOf(seed), first, block, stride);
  else
    FillMsvcrt(seed, first, block, stride);
}

}  // namespace jump
