#include "generator/generator.h"

#include <algorithm>

#include "generator/jump.h"
#include "platform/compiler.h"
#include "platform/cpu_features.h"

#ifdef PERFEKTGAS_X86_64
#include <immintrin.h>
#endif

namespace {

using jump::Apply;
using jump::Fill;
using jump::kMsvcrtBlock;
using jump::kShortLag;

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

// The lanes are interleaved: from one value of a lane to its next is this
// many values, in the ring and in out.
constexpr std::size_t kStride = kGeneratorLanes;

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
    Load(lag31, ring + (j + kShortLag) % kGeneratorBlock * kStride);
    Load(lag3, ring + (j + kGeneratorBlock - kShortLag) % kGeneratorBlock * kStride);
    raw = lag31 + lag3;
  } else {
    const std::uint32_t a = kMsvcrtBlock.multiplier;
    const std::uint32_t c = kMsvcrtBlock.increment;
    const Vec multiplier = {a, a, a, a, a, a, a, a};
    const Vec increment = {c, c, c, c, c, c, c, c};
    Load(raw, ring + j * kStride);
    raw = raw * multiplier + increment;
  }
  Store(ring + j * kStride, raw);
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
    Load(lag3, ring + (kGeneratorBlock - 3) * kStride);
    Load(lag2, ring + (kGeneratorBlock - 2) * kStride);
    Load(lag1, ring + (kGeneratorBlock - 1) * kStride);
    for (; blocks > 0; --blocks, out += kGeneratorBlock * kStride) {
#pragma GCC unroll 34
      for (std::size_t j = 0; j < kGeneratorBlock; ++j) {
        Vec lag31;
        Load(lag31, ring + (j + kShortLag) % kGeneratorBlock * kStride);
        const Vec raw = lag31 + lag3;
        lag3 = lag2;
        lag2 = lag1;
        lag1 = raw;
        Store(ring + j * kStride, raw);
        Emit<kG>(out + j * kStride, raw);
      }
    }
  } else {
    for (; blocks > 0; --blocks, out += kGeneratorBlock * kStride) {
#pragma GCC unroll 34
      for (std::size_t j = 0; j < kGeneratorBlock; ++j) {
        Vec raw;
        Step<kG>(ring, j, raw);
        Emit<kG>(out + j * kStride, raw);
      }
    }
  }
}

template <Generator kG>
PERFEKTGAS_ALWAYS_INLINE void NextBody(std::uint32_t *ring, unsigned *used_in_block,
                                       std::uint32_t *out, std::size_t steps) {
  unsigned used = *used_in_block;
  // The rest of the current block.
  for (; used < kGeneratorBlock && steps > 0; ++used, --steps, out += kStride) {
    Vec raw;
    Load(raw, ring + used * kStride);
    Emit<kG>(out, raw);
  }
  // Whole blocks, computed and written in one pass.
  if (steps >= kGeneratorBlock) {
    WholeBlocks<kG>(ring, out, steps / kGeneratorBlock);
    out += steps / kGeneratorBlock * kGeneratorBlock * kStride;
    steps %= kGeneratorBlock;
  }
  // A block begun.
  if (steps > 0) {
    for (std::size_t j = 0; j < kGeneratorBlock; ++j) {
      Vec raw;
      Step<kG>(ring, j, raw);
      if (j < steps) Emit<kG>(out + j * kStride, raw);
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

#ifdef PERFEKTGAS_X86_64

// ---- Two steps at a time: AVX-512 ------------------------------------------
//
// A 512-bit register holds sixteen 32-bit values: slots 2k and 2k + 1 of
// the eight lanes, pair k of the block's seventeen, which lie side by side
// in the ring and in out. The whole block lives in seventeen registers
// while whole blocks are computed, so the ring is read and written once
// per call, not once per step. For glibc, R_n = R_{n-31} + R_{n-3} and
// R_{n-3} = R_{n-34} + R_{n-6}, so
//   R_n = R_{n-31} + R_{n-34} + R_{n-6}:
// new pair k is old pair k, plus the pair six slots before it (pair k - 3),
// plus the high half of pair k + 1 with the low half of pair k + 2 (indices
// mod 17). Computed for k = 0, 1, ... in place, each pair read is an old
// one exactly when it lies at or after k, as in the ring. Taken so, a pair
// depends on the new pair three before it, not on the one just before
// (through R_{n-3}, which lies in both): the additions of three pairs
// overlap rather than wait on one another's shuffles.
constexpr std::size_t kPairs = kGeneratorBlock / 2;
static_assert(kGeneratorBlock % 2 == 0, "a block is whole pairs of slots");

// Sixteen values, written with the compiler's vector extension rather than
// with intrinsics: GCC 12's shifts and shuffles of 512-bit intrinsics warn
// of a value used uninitialized inside its own header.
typedef std::uint32_t Pair __attribute__((vector_size(64)));   // NOLINT(modernize-use-using)
typedef std::uint64_t PairQ __attribute__((vector_size(64)));  // NOLINT(modernize-use-using)
// The same at any address: loads and stores of the ring as plain vector
// moves (memcpy into an array of vectors copies through the stack first).
typedef std::uint32_t PairAt  // NOLINT(modernize-use-using)
    __attribute__((vector_size(64), aligned(4), may_alias));

// The high half of `low_from` and the low half of `high_from`, in that
// order (one vshufi64x2).
PERFEKTGAS_AVX512 PERFEKTGAS_ALWAYS_INLINE void Straddle(const Pair &low_from,
                                                         const Pair &high_from, Pair &straddle) {
  const auto low = __builtin_bit_cast(PairQ, low_from);
  const auto high = __builtin_bit_cast(PairQ, high_from);
  straddle = __builtin_bit_cast(Pair, __builtin_shufflevector(low, high, 4, 5, 6, 7, 8, 9, 10, 11));
}

// Writes the values of the lanes' raw `pair` to out, of the slots in
// `slots`: both, or the first alone (the low eight values, a masked store
// that leaves the rest of out alone), or none.
template <Generator kG>
PERFEKTGAS_AVX512 PERFEKTGAS_ALWAYS_INLINE void EmitPair(std::uint32_t *out, const Pair &pair,
                                                         std::size_t slots) {
  Pair value;
  if constexpr (kG == Generator::kGlibc) {
    value = pair >> 1;
  } else {
    value = (pair >> 16) & 0x7FFFu;
  }
  if (slots >= 2) {
    *reinterpret_cast<PairAt *>(out) = value;
  } else if (slots == 1) {
    constexpr __mmask16 kFirstSlot = 0x00FF;
    _mm512_mask_storeu_epi32(out, kFirstSlot, __builtin_bit_cast(__m512i, value));
  }
}

// The next block in place in `pairs`, its first `emit` slots (up to the
// whole block) written to out.
template <Generator kG>
PERFEKTGAS_AVX512 PERFEKTGAS_ALWAYS_INLINE void Block512(Pair (&pairs)[kPairs], std::uint32_t *out,
                                                         std::size_t emit) {
#pragma GCC unroll 17
  for (std::size_t k = 0; k < kPairs; ++k) {
    if constexpr (kG == Generator::kGlibc) {
      Pair lag31;
      Straddle(pairs[(k + 1) % kPairs], pairs[(k + 2) % kPairs], lag31);
      pairs[k] = lag31 + pairs[k] + pairs[(k + kPairs - 3) % kPairs];
    } else {
      pairs[k] = pairs[k] * kMsvcrtBlock.multiplier + kMsvcrtBlock.increment;
    }
    const std::size_t first = 2 * k;
    EmitPair<kG>(out + first * kStride, pairs[k], emit <= first ? 0 : emit - first);
  }
}

// As NextBody, with the blocks computed a pair of slots at a time.
template <Generator kG>
PERFEKTGAS_AVX512 PERFEKTGAS_ALWAYS_INLINE void NextBody512(std::uint32_t *ring,
                                                            unsigned *used_in_block,
                                                            std::uint32_t *out, std::size_t steps) {
  unsigned used = *used_in_block;
  // The rest of the current block.
  for (; used < kGeneratorBlock && steps > 0; ++used, --steps, out += kStride) {
    Vec raw;
    Load(raw, ring + used * kStride);
    Emit<kG>(out, raw);
  }
  if (steps == 0) {
    *used_in_block = used;
    return;
  }
  Pair pairs[kPairs];
  for (std::size_t k = 0; k < kPairs; ++k) {
    pairs[k] = *reinterpret_cast<const PairAt *>(ring + 2 * k * kStride);
  }
  // Whole blocks, then a block begun.
  for (; steps >= kGeneratorBlock; steps -= kGeneratorBlock, out += kGeneratorBlock * kStride) {
    Block512<kG>(pairs, out, kGeneratorBlock);
  }
  used = kGeneratorBlock;
  if (steps > 0) {
    Block512<kG>(pairs, out, steps);
    used = static_cast<unsigned>(steps);
  }
  for (std::size_t k = 0; k < kPairs; ++k) {
    *reinterpret_cast<PairAt *>(ring + 2 * k * kStride) = pairs[k];
  }
  *used_in_block = used;
}

PERFEKTGAS_AVX512 void NextGlibcAvx512(std::uint32_t *ring, unsigned *used, std::uint32_t *out,
                                       std::size_t steps) {
  NextBody512<Generator::kGlibc>(ring, used, out, steps);
}

PERFEKTGAS_AVX512 void NextMsvcrtAvx512(std::uint32_t *ring, unsigned *used, std::uint32_t *out,
                                        std::size_t steps) {
  NextBody512<Generator::kMsvcrt>(ring, used, out, steps);
}

#endif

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

Lanes::Kernel Lanes::ChooseKernel(Generator g, [[maybe_unused]] Simd path) {
  const bool glibc = g == Generator::kGlibc;
#ifdef PERFEKTGAS_X86_64
  if (path == Simd::kAvx512) return glibc ? NextGlibcAvx512 : NextMsvcrtAvx512;
#endif
#ifdef PERFEKTGAS_X86
  if (path == Simd::kAvx2) return glibc ? NextGlibcAvx2 : NextMsvcrtAvx2;
#endif
  return glibc ? NextGlibc : NextMsvcrt;
}

Lanes::Lanes(Generator g, const std::uint64_t (&starts)[kGeneratorLanes], Simd path,
             std::uint32_t seed)
    : path_(std::min(path, WidestSimd())), kernel_(ChooseKernel(g, path_)) {
  for (std::size_t l = 0; l < kGeneratorLanes; ++l) Fill(g, seed, starts[l], ring_ + l, kStride);
}
