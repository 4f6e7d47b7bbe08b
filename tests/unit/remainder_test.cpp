#include "fast/remainder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

// Hand-worked cases: around multiples, the largest 31- and 32-bit values
// (2147483647 = 10 * 214748364 + 7 = 5 * 429496729 + 2, and 4294967295 =
// 10 * 429496729 + 5 = 5 * 858993459), where the multiplier's excess
// x / (5 * 2^35) is largest.
static_assert(Quotient<10>(0) == 0 && Remainder<10>(0) == 0);
static_assert(Quotient<10>(9) == 0 && Remainder<10>(9) == 9);
static_assert(Quotient<10>(10) == 1 && Remainder<10>(10) == 0);
static_assert(Quotient<10>(2147483647u) == 214748364 && Remainder<10>(2147483647u) == 7);
static_assert(Quotient<10>(4294967295u) == 429496729 && Remainder<10>(4294967295u) == 5);
static_assert(Quotient<10>(4294967289u) == 429496728 && Remainder<10>(4294967289u) == 9);
static_assert(Quotient<5>(4) == 0 && Remainder<5>(4) == 4);
static_assert(Quotient<5>(5) == 1 && Remainder<5>(5) == 0);
static_assert(Quotient<5>(2147483647u) == 429496729 && Remainder<5>(2147483647u) == 2);
static_assert(Quotient<5>(4294967295u) == 858993459 && Remainder<5>(4294967295u) == 0);
static_assert(Quotient<5>(4294967294u) == 858993458 && Remainder<5>(4294967294u) == 4);

// Under the sanitizers the checks run about fifteen times slower (a minute
// for the whole range): there they take every 16th piece of values, and
// always the last, which still shows any undefined arithmetic; the
// optimised build checks every value.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_UNDEFINED__)
constexpr std::uint64_t kStride = 16;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(undefined_behavior_sanitizer)
constexpr std::uint64_t kStride = 16;
#else
constexpr std::uint64_t kStride = 1;
#endif
#else
constexpr std::uint64_t kStride = 1;
#endif

// out[i] = values[i] mod kDivisor for i < count, as a loop the compiler
// vectorises (see remainder.h), so that every draw can be checked in
// seconds. Before: values and out hold count elements each and do not
// overlap.
template <std::uint32_t kDivisor>
void Remainders(const std::uint32_t *values, std::uint32_t *out, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) out[i] = Remainder<kDivisor>(values[i]);
}

// Checks values begin .. end - 1 piece by piece, against expectations made
// by counting alone: a piece starts at a multiple of 10, so value first + i
// has remainder i mod d and quotient first / d + i / d, and counting
// 0, 1, ..., d - 1, 0, 1, ... gives i mod d and i / d for every i of a piece
// without a division. Returns the first value that fails, or `end` when none
// does. Before: begin is a multiple of 10, end at most 2^32.
constexpr std::uint32_t kPiece = 4000;  // a multiple of 10; a few pages, kept in cache

template <std::uint32_t kDivisor>
std::uint64_t FirstWrong(std::uint64_t begin, std::uint64_t end) {
  std::vector<std::uint32_t> remainder_of_i(kPiece);
  std::vector<std::uint32_t> quotient_of_i(kPiece);
  for (std::uint32_t i = 0, r = 0, q = 0; i < kPiece; ++i) {
    remainder_of_i[i] = r;
    quotient_of_i[i] = q;
    if (++r == kDivisor) r = 0, ++q;
  }
  std::vector<std::uint32_t> values(kPiece);
  std::vector<std::uint32_t> remainders(kPiece);
  const std::uint64_t pieces = (end - begin + kPiece - 1) / kPiece;
  for (std::uint64_t piece = 0; piece < pieces; ++piece) {
    if (piece % kStride != 0 && piece != pieces - 1) continue;
    const std::uint64_t first = begin + piece * kPiece;
    const auto count = static_cast<std::uint32_t>(std::min<std::uint64_t>(kPiece, end - first));
    const auto start = static_cast<std::uint32_t>(first);
    for (std::uint32_t i = 0; i < count; ++i) values[i] = start + i;
    Remainders<kDivisor>(values.data(), remainders.data(), count);
    const auto base = static_cast<std::uint32_t>(first / kDivisor);  // the quotient of first
    std::uint32_t wrong = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
      wrong |= (remainders[i] ^ remainder_of_i[i]) |
               (Quotient<kDivisor>(values[i]) ^ (base + quotient_of_i[i]));
    }
    for (std::uint32_t i = 0; wrong != 0 && i < count; ++i) {
      if (remainders[i] != remainder_of_i[i] ||
          Quotient<kDivisor>(values[i]) != base + quotient_of_i[i])
        return first + i;
    }
  }
  return end;
}

// Every draw: rand() values lie below 2^31.
constexpr std::uint64_t kDraws = std::uint64_t{1} << 31;

TEST(Remainder, ByTenIsExactForEveryValueBelowTwoToThe31) {
  EXPECT_EQ(FirstWrong<10>(0, kDraws), kDraws);
}

TEST(Remainder, ByFiveIsExactForEveryValueBelowTwoToThe31) {
  EXPECT_EQ(FirstWrong<5>(0, kDraws), kDraws);
}

// The proof holds up to 2^32; the top, where the excess is largest.
TEST(Remainder, IsExactAtTheTopOfThe32BitRange) {
  constexpr std::uint64_t kTop = std::uint64_t{1} << 32;
  constexpr std::uint64_t kFrom = kTop - (std::uint64_t{1} << 20);
  EXPECT_EQ(FirstWrong<10>(kFrom, kTop), kTop);
  EXPECT_EQ(FirstWrong<5>(kFrom, kTop), kTop);
}

}  // namespace
