// Remainders by 10 and by 5 in integer arithmetic: one 32 x 32 -> 64-bit
// multiplication and shifts in place of a division, exact for every 32-bit
// value, so that a draw is reduced without going through a double.
//
// Why the quotient is exact. M = 0xCCCCCCCD = 3435973837, and
// 10 * M = 34359738370 = 2^35 + 2, so M = (2^35 + 2) / 10 exactly. For
// x = 10 q + r with 0 <= r <= 9 and x < 2^32:
//   x * M / 2^35 = x / 10 + x / (5 * 2^35) = q + r / 10 + x / (5 * 2^35),
// and 0 <= r / 10 + x / (5 * 2^35) < 9/10 + 2^32 / (5 * 2^35) = 0.9 + 0.025
// < 1, so floor(x * M / 2^35) = q. For the divisor 5, with x = 5 q + r,
// 0 <= r <= 4: x * M / 2^34 = x / 5 + x / (5 * 2^34) = q + r / 5 +
// x / (5 * 2^34), and r / 5 + x / (5 * 2^34) < 0.8 + 0.05 < 1, so
// floor(x * M / 2^34) = q. The product x * M is below 2^64, so it is exact
// in 64 bits.
//
// The shift is taken as the high half of the 64-bit product (>> 32) and then
// the rest (>> 3 or >> 2): floor(floor(y / 2^32) / 2^k) = floor(y / 2^(32+k)).
// In that form GCC turns a loop over 32-bit values into even and odd lane
// multiplications (pmuludq, vpmuludq on AVX2), 32 x 32 -> 64 bits each; a
// 64-bit multiplication written on 64-bit vector lanes it would instead
// build from shifts and additions.
#ifndef PERFEKTGAS_FAST_REMAINDER_H
#define PERFEKTGAS_FAST_REMAINDER_H

#include <cstddef>
#include <cstdint>

// (2^35 + 2) / 10, see above.
constexpr std::uint32_t kTenthMultiplier = 0xCCCCCCCDu;

// The high 32 bits of x * kTenthMultiplier.
constexpr std::uint32_t HighHalf(std::uint32_t x) {
  return static_cast<std::uint32_t>((std::uint64_t{x} * kTenthMultiplier) >> 32);
}

// floor(x / kDivisor) and x mod kDivisor for every 32-bit x; kDivisor is 10
// or 5 (the shift that finishes the quotient: 35 - 32 and 34 - 32).
template <std::uint32_t kDivisor>
constexpr std::uint32_t Quotient(std::uint32_t x) {
  static_assert(kDivisor == 10 || kDivisor == 5, "the multiplier serves 10 and 5 alone");
  constexpr unsigned kShift = kDivisor == 10 ? 3 : 2;
  return HighHalf(x) >> kShift;
}

template <std::uint32_t kDivisor>
constexpr std::uint32_t Remainder(std::uint32_t x) {
  return x - Quotient<kDivisor>(x) * kDivisor;
}

// out[i] = values[i] mod kDivisor for i < count, as a loop the compiler
// vectorises (see above). Out is any integer type that holds 0..9.
// Before: values and out hold count elements each and do not overlap.
template <std::uint32_t kDivisor, typename Out>
inline void Remainders(const std::uint32_t *values, Out *out, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) out[i] = static_cast<Out>(Remainder<kDivisor>(values[i]));
}

#endif
