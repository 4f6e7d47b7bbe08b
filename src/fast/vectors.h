// The vectors of the chunk kernel: the compiler's own vector extension,
// which every target supports (plain SSE2 code by default, AVX2 or AVX-512
// code in a function that asks for it), and the few operations on them
// that the extension cannot say.
#ifndef PERFEKTGAS_FAST_VECTORS_H
#define PERFEKTGAS_FAST_VECTORS_H

#include <cstdint>

#include "fast/remainder.h"
#include "platform/compiler.h"
#include "platform/cpu_features.h"

#ifdef PERFEKTGAS_X86_64
#include <immintrin.h>
#endif
#ifdef PERFEKTGAS_WASM_SIMD
#include <wasm_simd128.h>
#endif

namespace fast {

// A chunk is worked on in eight lanes, each a stretch of consecutive
// particles: eight 32-bit draws fill one 256-bit V8i, and eight doubles two
// V4d, or one 512-bit V8d in the AVX-512 code, where one V16i holds the
// draws of two particles of every lane.
constexpr unsigned kLanes = 8;

using V8i = std::int32_t __attribute__((vector_size(32)));
using V4d = double __attribute__((vector_size(32)));
using V4l = std::int64_t __attribute__((vector_size(32)));
using V16i = std::int32_t __attribute__((vector_size(64)));
using V8d = double __attribute__((vector_size(64)));
using V8l = std::int64_t __attribute__((vector_size(64)));

// The vectors of doubles a path's kernel works with: D, and L for the
// masks of its comparisons (all ones in a lane where one holds); the
// kernel's lanes are kParts of them.
template <Simd kSimd>
struct Width {
  using D = V4d;
  using L = V4l;
  static constexpr unsigned kPerVector = 4;
  static constexpr unsigned kParts = kLanes / kPerVector;
};
template <>
struct Width<Simd::kAvx512> {
  using D = V8d;
  using L = V8l;
  static constexpr unsigned kPerVector = 8;
  static constexpr unsigned kParts = kLanes / kPerVector;
};

// The same vectors at any address, and allowed to alias what they are read
// from: loads and stores through them are plain unaligned vector moves.
// (Copying with memcpy into an array of vectors instead makes the compiler
// copy the bytes through the stack first.)
using V8iAt = std::int32_t __attribute__((vector_size(32), aligned(4), may_alias));
using V4dAt = double __attribute__((vector_size(32), aligned(8), may_alias));
using V4lAt = std::int64_t __attribute__((vector_size(32), aligned(8), may_alias));
using V16iAt = std::int32_t __attribute__((vector_size(64), aligned(4), may_alias));

// Everything below passes vectors by reference: a 256-bit vector passed or
// returned by value would change the calling convention between the generic
// code and the AVX2 code.

// remainder = drawn mod kDivisor (10 or 5) in every lane, for draws from
// 0 to 2^31 - 1: the quotient is the high half of drawn * kTenthMultiplier
// shifted by 3 or 2, exact for every 32-bit value (see remainder.h).
// kAvx2: the function it is inlined into runs AVX2 code, which multiplies
// four 32-bit lanes into 64-bit products at once, the even lanes and then
// the odd ones.
#ifdef PERFEKTGAS_X86_64
template <std::uint32_t kDivisor>
PERFEKTGAS_AVX2 inline void LaneRemaindersAvx2(const V8i &drawn, V8i &remainder) {
  constexpr int kShift = kQuotientShift<kDivisor>;
  const auto x = __builtin_bit_cast(__m256i, drawn);
  const __m256i multiplier = _mm256_set1_epi64x(kTenthMultiplier);
  // Even lanes: the product's bits 32 + kShift and up, in the low 32 bits
  // of each 64-bit lane. Odd lanes: moved down and multiplied; the same
  // bits, shifted by kShift alone, lie in the high 32 bits, which the blend
  // takes (their low bits are the even lanes').
  const __m256i even = _mm256_srli_epi64(_mm256_mul_epu32(x, multiplier), 32 + kShift);
  const __m256i odd =
      _mm256_srli_epi64(_mm256_mul_epu32(_mm256_srli_epi64(x, 32), multiplier), kShift);
  const __m256i quotient = _mm256_blend_epi32(even, odd, 0xAA);
  remainder = drawn - __builtin_bit_cast(V8i, quotient) * static_cast<std::int32_t>(kDivisor);
}
#endif

// The same for sixteen lanes in AVX-512 code: the quotients of the odd
// lanes taken into the even ones' by a masked move in place of a blend.
#ifdef PERFEKTGAS_X86_64
template <std::uint32_t kDivisor>
PERFEKTGAS_AVX512 inline void LaneRemaindersAvx512(const V16i &drawn, V16i &remainder) {
  using V8q = std::uint64_t __attribute__((vector_size(64)));
  constexpr int kShift = kQuotientShift<kDivisor>;
  const auto x = __builtin_bit_cast(V8q, drawn);
  // 32 x 32 -> 64-bit products of the low halves: vpmuludq.
  const V8q even = ((x & 0xFFFFFFFFu) * kTenthMultiplier) >> (32 + kShift);
  const V8q odd = ((x >> 32) * kTenthMultiplier) >> kShift;
  constexpr __mmask16 kOddLanes = 0xAAAA;
  const __m512i quotient = _mm512_mask_blend_epi32(kOddLanes, __builtin_bit_cast(__m512i, even),
                                                   __builtin_bit_cast(__m512i, odd));
  remainder = drawn - __builtin_bit_cast(V16i, quotient) * static_cast<std::int32_t>(kDivisor);
}
#endif

#ifdef PERFEKTGAS_WASM_SIMD
// The multiplier of LaneRemainders in WebAssembly, in each 32-bit lane.
inline const volatile v128_t kWasmTenthMultiplier =
    wasm_i32x4_const_splat(static_cast<std::int32_t>(kTenthMultiplier));
#endif

template <std::uint32_t kDivisor, bool kAvx2>
PERFEKTGAS_ALWAYS_INLINE void LaneRemainders(const V8i &drawn, V8i &remainder) {
#ifdef PERFEKTGAS_X86_64
  if constexpr (kAvx2) {
    LaneRemaindersAvx2<kDivisor>(drawn, remainder);
    return;
  }
#endif
#ifdef PERFEKTGAS_WASM_SIMD
  // The quotient of remainder.h on whole vectors, four lanes at a time:
  // each pair of lanes multiplied into 64-bit products at once (extmul,
  // which V8 turns into one 32 x 32 -> 64-bit multiplication of a pair),
  // shifted by 32 + kShift and the low halves gathered back; the same
  // floor(x * M / 2^(32 + k)) as Quotient. The multiplier is read afresh
  // from memory (a volatile read, one load): a constant or a value the
  // compiler hoists out of the loop is widened to 64 bits once, and the
  // products become a 64 x 64-bit multiplication (i64x2.mul), which V8
  // does in six instructions where extmul takes three.
  constexpr int kShift = 32 + kQuotientShift<kDivisor>;
  const v128_t multiplier = kWasmTenthMultiplier;
  V8i quotient;
  for (int half = 0; half < 2; ++half) {
    const v128_t x = wasm_v128_load(reinterpret_cast<const std::int32_t *>(&drawn) + 4 * half);
    const v128_t low = wasm_u64x2_shr(wasm_u64x2_extmul_low_u32x4(x, multiplier), kShift);
    const v128_t high = wasm_u64x2_shr(wasm_u64x2_extmul_high_u32x4(x, multiplier), kShift);
    wasm_v128_store(reinterpret_cast<std::int32_t *>(&quotient) + 4 * half,
                    wasm_i32x4_shuffle(low, high, 0, 2, 4, 6));
  }
  remainder = drawn - quotient * static_cast<std::int32_t>(kDivisor);
  return;
#endif
  for (int lane = 0; lane < 8; ++lane) {
    remainder[lane] =
        static_cast<std::int32_t>(Remainder<kDivisor>(static_cast<std::uint32_t>(drawn[lane])));
  }
}

}  // namespace fast

#endif
