#include "generator/generator.h"

#include "platform/compiler.h"
#include "platform/cpu_features.h"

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
constexpr unsigned kShortLag = 3;     // r[i-3]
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

// x * p mod (x^31 - x^28 - 1): one step along the stream.
void MultiplyByX(Poly &p) {
  const std::uint32_t top = p.c[kDegree - 1];
  for (unsigned j = kDegree - 1; j > 0; --j) p.c[j] = p.c[j - 1];
  p.c[0] = top;
  p.c[kDegree - kShortLag] += top;
}

// R_0..R_30 after srandom(seed): the first full state of value number 0.
// glibc keeps the seed in a 32-bit signed word, so a seed of 2^31 or more
// enters the minimal standard generator as seed - 2^32 (negative), and its
// truncating division and remainder give r[1] in [0, 2^31) again; r[0]
// itself keeps all 32 bits of the seed. Seed 0 is taken as 1.
struct GlibcWindow {
  std::uint32_t raw[kDegree]{};

  explicit GlibcWindow(std::uint32_t seed) {
    if (seed == 0) seed = 1;
    std::uint32_t r[kDiscarded + kDegree];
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
    for (unsigned i = kDegree + kShortLag; i < kDiscarded + kDegree; ++i)
      r[i] = r[i - kDegree] + r[i - kShortLag];
    for (unsigned j = 0; j < kDegree; ++j) raw[j] = r[kDiscarded + j];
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
// for every seed. The last few made on this thread are kept, since the runs
// of one count jump to the same places whatever their seeds: a jump is up
// to 64 multiplications, a kept one a look-up.
const Poly &PowerAt(std::uint64_t first) {
  struct Kept {
    std::uint64_t first = 0;
    Poly power{};
    bool valid = false;
  };
  // More than the jumps of one small run: its last particles, its eight
  // lanes and the end of its chunk.
  constexpr unsigned kKept = 16;
  thread_local Kept kept[kKept];
  thread_local unsigned oldest = 0;
  for (const Kept &k : kept) {
    if (k.valid && k.first == first) return k.power;
  }
  const GlibcPowers &powers = Powers();
  Kept &made = kept[oldest];
  oldest = (oldest + 1) % kKept;
  made.power = Poly{};
  made.power.c[0] = 1;
  for (unsigned i = 0; i < 64; ++i)
    if ((first >> i) & 1u) made.power = Multiply(made.power, powers.power_of_two[i]);
  made.first = first;
  made.valid = true;
  return made.power;
}

// R_first .. R_{first+33} of the stream whose first state is `window`.
void FillGlibc(const GlibcWindow &window, std::uint64_t first, std::uint32_t *block,
               std::size_t stride) {
  Poly power = PowerAt(first);
  for (std::size_t j = 0; j < kGeneratorBlock; ++j) {
    std::uint32_t value = 0;
    for (unsigned i = 0; i < kDegree; ++i) value += power.c[i] * window.raw[i];
    block[j * stride] = value;
    MultiplyByX(power);
  }
}

// ---- Windows C runtime -----------------------------------------------------
//
// x <- 214013 x + 2531011 mod 2^32 from x = s after srand(s) (unseeded:
// s = 1); each value is bits 16..30 of the new x. Bits 0..30 of the new x
// depend only on bits 0..30 of the old one, so seeds s and s + 2^31 give one
// sequence of values. The raw value behind value number k is the state after k + 1
// steps. k steps are an affine map again, composed by squaring.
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

void FillMsvcrt(std::uint32_t seed, std::uint64_t first, std::uint32_t *block, std::size_t stride) {
  std::uint32_t x = Apply(kMsvcrtStep, Apply(Power(kMsvcrtStep, first), seed));
  for (std::size_t j = 0; j < kGeneratorBlock; ++j) {
    block[j * stride] = x;
    x = Apply(kMsvcrtStep, x);
  }
}

// Raw values first .. first+33 after srand(seed), to block[0], block[stride], ...
void Fill(Generator g, std::uint32_t seed, std::uint64_t first, std::uint32_t *block,
          std::size_t stride) {
  if (g == Generator::kGlibc)
    FillGlibc(GlibcWindow(seed), first, block, stride);
  else
    FillMsvcrt(seed, first, block, stride);
}

// ---- Eight lanes -----------------------------------------------------------
//
// The block holds raw values b..b+33 of each lane, slot j = value b+j. The
// next block, slot j = value b+34+j, is for glibc
//   R_{b+34+j} = R_{b+3+j} + R_{b+31+j} = slot (j+3) mod 34 + slot (j+31) mod 34,
// computed for j = 0, 1, ..., 33 in place: each slot read is an old one
// exactly when it lies after j, and a new one when it was already written.
// For the Windows runtime every slot moves 34 steps on its own.
//
// The ring stays in memory, one 8-lane vector per slot, and a step loads
// its lag-31 value, adds the lag-3 one and stores the sum: to the ring, and
// shifted to out. In whole blocks the lag-3 value comes from a register (see
// WholeBlocks); in a block begun or finished it is loaded back from the
// store three steps before, a whole vector at the same address, which the
// processor forwards from its store buffer without a stall. The lag-31 value
// has long left the store buffer when it is read.
//
// Every access to the ring and to out is unaligned (memcpy), so nothing
// depends on the alignment of the stack or of the caller's buffer: the
// Windows compiler does not align its stack to 32 bytes.
//
// These functions are inlined into a baseline and an AVX2 wrapper, and use
// nothing but plain arrays and vector types, so that no out-of-line function
// compiled for AVX2 could be shared with code that runs on any processor.

typedef std::uint32_t Vec __attribute__((vector_size(32)));  // NOLINT(modernize-use-using)

// Unaligned, through memcpy: the ring and out are plain uint32 arrays.
PERFEKTGAS_ALWAYS_INLINE void Load(Vec &v, const std::uint32_t *from) {
  __builtin_memcpy(&v, from, sizeof v);
}
PERFEKTGAS_ALWAYS_INLINE void Store(std::uint32_t *to, const Vec &v) {
  __builtin_memcpy(to, &v, sizeof v);
}

template <Generator kG>
PERFEKTGAS_ALWAYS_INLINE void Emit(std::uint32_t *out, const Vec &raw) {
  Vec value;
  if constexpr (kG == Generator::kGlibc) {
    value = raw >> 1;
  } else {
    const Vec mask = {0x7FFFu, 0x7FFFu, 0x7FFFu, 0x7FFFu, 0x7FFFu, 0x7FFFu, 0x7FFFu, 0x7FFFu};
    value = (raw >> 16) & mask;
  }
  Store(out, value);
}

// Slot j of the next block, written to the ring and to `raw`.
template <Generator kG>
PERFEKTGAS_ALWAYS_INLINE void Step(std::uint32_t *ring, std::size_t j, Vec &raw) {
  if constexpr (kG == Generator::kGlibc) {
    Vec lag31;
    Vec lag3;
    Load(lag31, ring + (j + kShortLag) % kGeneratorBlock * kGeneratorLanes);
    Load(lag3, ring + (j + kGeneratorBlock - kShortLag) % kGeneratorBlock * kGeneratorLanes);
    raw = lag31 + lag3;
  } else {
    const std::uint32_t a = kMsvcrtBlock.multiplier;
    const std::uint32_t c = kMsvcrtBlock.increment;
    const Vec multiplier = {a, a, a, a, a, a, a, a};
    const Vec increment = {c, c, c, c, c, c, c, c};
    Load(raw, ring + j * kGeneratorLanes);
    raw = raw * multiplier + increment;
  }
  Store(ring + j * kGeneratorLanes, raw);
}

// `blocks` whole blocks, fully unrolled so that every ring offset is a
// constant. For glibc the last three sums stay in registers as well: three
// chains through the store buffer would cost its forwarding latency, several
// cycles, every third step (measured: a quarter more time per value), while
// a register costs nothing. Each step still loads its lag-31 value and
// stores its own for the next block, two stores per step, which is what
// bounds the loop.
template <Generator kG>
PERFEKTGAS_ALWAYS_INLINE void WholeBlocks(std::uint32_t *ring, std::uint32_t *out,
                                          std::size_t blocks) {
  if constexpr (kG == Generator::kGlibc) {
    Vec lag3;
    Vec lag2;
    Vec lag1;
    Load(lag3, ring + (kGeneratorBlock - 3) * kGeneratorLanes);
    Load(lag2, ring + (kGeneratorBlock - 2) * kGeneratorLanes);
    Load(lag1, ring + (kGeneratorBlock - 1) * kGeneratorLanes);
    for (; blocks > 0; --blocks, out += kGeneratorBlock * kGeneratorLanes) {
#pragma GCC unroll 34
      for (std::size_t j = 0; j < kGeneratorBlock; ++j) {
        Vec lag31;
        Load(lag31, ring + (j + kShortLag) % kGeneratorBlock * kGeneratorLanes);
        const Vec raw = lag31 + lag3;
        lag3 = lag2;
        lag2 = lag1;
        lag1 = raw;
        Store(ring + j * kGeneratorLanes, raw);
        Emit<kG>(out + j * kGeneratorLanes, raw);
      }
    }
  } else {
    for (; blocks > 0; --blocks, out += kGeneratorBlock * kGeneratorLanes) {
#pragma GCC unroll 34
      for (std::size_t j = 0; j < kGeneratorBlock; ++j) {
        Vec raw;
        Step<kG>(ring, j, raw);
        Emit<kG>(out + j * kGeneratorLanes, raw);
      }
    }
  }
}

template <Generator kG>
PERFEKTGAS_ALWAYS_INLINE void NextBody(std::uint32_t *ring, unsigned *used_in_block,
                                       std::uint32_t *out, std::size_t steps) {
  unsigned used = *used_in_block;
  // The rest of the current block.
  for (; used < kGeneratorBlock && steps > 0; ++used, --steps, out += kGeneratorLanes) {
    Vec raw;
    Load(raw, ring + used * kGeneratorLanes);
    Emit<kG>(out, raw);
  }
  // Whole blocks, computed and written in one pass.
  if (steps >= kGeneratorBlock) {
    WholeBlocks<kG>(ring, out, steps / kGeneratorBlock);
    out += steps / kGeneratorBlock * kGeneratorBlock * kGeneratorLanes;
    steps %= kGeneratorBlock;
  }
  // A block begun.
  if (steps > 0) {
    for (std::size_t j = 0; j < kGeneratorBlock; ++j) {
      Vec raw;
      Step<kG>(ring, j, raw);
      if (j < steps) Emit<kG>(out + j * kGeneratorLanes, raw);
    }
    used = static_cast<unsigned>(steps);
  }
  *used_in_block = used;
}

void NextGlibc(std::uint32_t *ring, unsigned *used, std::uint32_t *out, std::size_t steps) {
  NextBody<Generator::kGlibc>(ring, used, out, steps);
}

void NextMsvcrt(std::uint32_t *ring, unsigned *used, std::uint32_t *out, std::size_t steps) {
  NextBody<Generator::kMsvcrt>(ring, used, out, steps);
}

#ifdef PERFEKTGAS_X86

PERFEKTGAS_AVX2 void NextGlibcAvx2(std::uint32_t *ring, unsigned *used, std::uint32_t *out,
                                   std::size_t steps) {
  NextBody<Generator::kGlibc>(ring, used, out, steps);
}

PERFEKTGAS_AVX2 void NextMsvcrtAvx2(std::uint32_t *ring, unsigned *used, std::uint32_t *out,
                                    std::size_t steps) {
  NextBody<Generator::kMsvcrt>(ring, used, out, steps);
}

#endif

}  // namespace

Stream::Stream(Generator g, std::uint64_t first, std::uint32_t seed) : generator_(g) {
  Fill(g, seed, first, block_, 1);
}

void Stream::Refill() {
  if (generator_ == Generator::kGlibc) {
    // As in the lanes below: constant offsets, the lag-3 values in registers.
    std::uint32_t lag3 = block_[kGeneratorBlock - 3];
    std::uint32_t lag2 = block_[kGeneratorBlock - 2];
    std::uint32_t lag1 = block_[kGeneratorBlock - 1];
#pragma GCC unroll 34
    for (std::size_t j = 0; j < kGeneratorBlock; ++j) {
      const std::uint32_t raw = block_[(j + kShortLag) % kGeneratorBlock] + lag3;
      lag3 = lag2;
      lag2 = lag1;
      lag1 = raw;
      block_[j] = raw;
    }
  } else {
    for (std::uint32_t &raw : block_) raw = Apply(kMsvcrtBlock, raw);
  }
  used_ = 0;
}

bool Lanes::Supports(LanesPath path) { return path != LanesPath::kAvx2 || HasAvx2(); }

Lanes::Kernel Lanes::ChooseKernel(Generator g, bool avx2) {
  const bool glibc = g == Generator::kGlibc;
#ifdef PERFEKTGAS_X86
  if (avx2) return glibc ? NextGlibcAvx2 : NextMsvcrtAvx2;
#endif
  static_cast<void>(avx2);
  return glibc ? NextGlibc : NextMsvcrt;
}

Lanes::Lanes(Generator g, const std::uint64_t (&starts)[kGeneratorLanes], LanesPath path,
             std::uint32_t seed)
    : kernel_(ChooseKernel(g, path != LanesPath::kGeneric && HasAvx2())),
      path_(path != LanesPath::kGeneric && HasAvx2() ? LanesPath::kAvx2 : LanesPath::kGeneric) {
  for (std::size_t l = 0; l < kGeneratorLanes; ++l)
    Fill(g, seed, starts[l], ring_ + l, kGeneratorLanes);
}
