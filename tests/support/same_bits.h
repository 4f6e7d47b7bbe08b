// Doubles compared bit for bit, for the tests of the fast evaluation.
#ifndef PERFEKTGAS_TESTS_SAME_BITS_H
#define PERFEKTGAS_TESTS_SAME_BITS_H

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

inline std::uint64_t BitsOf(double x) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &x, sizeof bits);
  return bits;
}

// Doubles compared bit for bit: the sign of a zero and a NaN's bits count.
#define EXPECT_SAME(actual, expected) \
  EXPECT_EQ(BitsOf(actual), BitsOf(expected)) << (actual) << " vs " << (expected)

#endif
