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

#include <cstdint>

// (2^35 + 2) / 10, see above.
constexpr std::uint32_t kTenthMultiplier = 0xCCCCCCCDu;

// The high 32 bits of x * kTenthMultiplier.
constexpr std::uint32_t HighHalf(std::uint32_t x) {
  return static_cast<std::uint32_t>((std::uint64_t{x} * kTenthMultiplier) >> 32);
}

// The shift that finishes the quotient by kDivisor after the high half:
// 35 - 32 for 10, 34 - 32 for 5.
template <std::uint32_t kDivisor>
constexpr unsigned kQuotientShift = kDivisor == 10 ? 3 : 2;

// floor(x / kDivisor) and x mod kDivisor for every 32-bit x; kDivisor is 10
// or 5.
template <std::uint32_t kDivisor>
constexpr std::uint32_t Quotient(std::uint32_t x) {
  static_assert(kDivisor == 10 || kDivisor == 5, "the multiplier serves 10 and 5 alone");
  return HighHalf(x) >> kQuotientShift<kDivisor>;
}

template <std::uint32_t kDivisor>
constexpr std::uint32_t Remainder(std::uint32_t x) {
  return x - Quotient<kDivisor>(x) * kDivisor;
}

#endif
