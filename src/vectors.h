// The vectors of the chunk kernel: the compiler's own vector extension,
// which every target supports (plain SSE2 code by default, AVX2 code in a
// function that asks for it), and the few operations on them that the
// extension cannot say.
#ifndef PERFEKTGAS_VECTORS_H
#define PERFEKTGAS_VECTORS_H

#include <cstdint>

#include "remainder.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define PERFEKTGAS_X86_VECTORS 1
#endif

namespace fast {

using V8i = std::int32_t __attribute__((vector_size(32)));
using V4d = double __attribute__((vector_size(32)));
using V4l = std::int64_t __attribute__((vector_size(32)));

// The same vectors at any address, and allowed to alias what they are read
// from: loads and stores through them are plain unaligned vector moves.
// (Copying with memcpy into an array of vectors instead makes the compiler
// copy the bytes through the stack first.)
using V8iAt = std::int32_t __attribute__((vector_size(32), aligned(4), may_alias));
using V4dAt = double __attribute__((vector_size(32), aligned(8), may_alias));
using V4lAt = std::int64_t __attribute__((vector_size(32), aligned(8), may_alias));

// Everything below passes vectors by reference: a 256-bit vector passed or
// returned by value would change the calling convention between the generic
// code and the AVX2 code.

// digit = drawn mod 10 in every lane, for draws from 0 to 2^31 - 1: the
// quotient is the high half of drawn * kTenthMultiplier shifted by 3,
// exact for every 32-bit value (see remainder.h). kAvx2: the function it
// is inlined into runs AVX2 code, which multiplies four 32-bit lanes into
// 64-bit products at once, the even lanes and then the odd ones.
template <bool kAvx2>
__attribute__((always_inline)) inline void Tens(const V8i &drawn, V8i &digit);

#ifdef PERFEKTGAS_X86_VECTORS
__attribute__((target("avx2"))) inline void TensAvx2(const V8i &drawn, V8i &digit) {
  const __m256i x = __builtin_bit_cast(__m256i, drawn);
  const __m256i multiplier = _mm256_set1_epi64x(kTenthMultiplier);
  // Even lanes: the product's bits 35 and up, in the low 32 bits of each
  // 64-bit lane. Odd lanes: moved down, multiplied, and the same bits put
  // back into the high 32 bits.
  const __m256i even = _mm256_srli_epi64(_mm256_mul_epu32(x, multiplier), 35);
  const __m256i odd =
      _mm256_and_si256(_mm256_srli_epi64(_mm256_mul_epu32(_mm256_srli_epi64(x, 32), multiplier), 3),
                       _mm256_set1_epi64x(static_cast<std::int64_t>(0xFFFFFFFF00000000u)));
  const __m256i quotient = _mm256_or_si256(even, odd);
  digit = drawn - __builtin_bit_cast(V8i, quotient) * 10;
}
#endif

template <bool kAvx2>
__attribute__((always_inline)) inline void Tens(const V8i &drawn, V8i &digit) {
#ifdef PERFEKTGAS_X86_VECTORS
  if constexpr (kAvx2) {
    TensAvx2(drawn, digit);
    return;
  }
#endif
  for (int lane = 0; lane < 8; ++lane) {
    digit[lane] = static_cast<std::int32_t>(Remainder<10>(static_cast<std::uint32_t>(drawn[lane])));
  }
}

}  // namespace fast

#endif
