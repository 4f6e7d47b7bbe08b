// What a block of terms adds to a running sum, summarized before the sum
// is known, so that blocks can be summarized on many threads at once and
// added up in order afterwards.
#ifndef PERFEKTGAS_FAST_BLOCKSUM_H
#define PERFEKTGAS_FAST_BLOCKSUM_H

#include <cstddef>

namespace fast {

// Inside one binade of S with unit u (see binade.h), S + x rounds to
// S + round(x/u)*u whatever S is, as long as x/u is not exactly half-way
// and the result stays in the binade. A block of terms of one sign then
// adds to S as the integer sum of its rounded terms times u, in any order;
// the summary holds that integer for the unit its block was predicted to
// meet. Terms that are all the same infinity or zero add the same once as
// any number of times, and an infinite S stays what it is unless a term is
// a NaN or the other infinity.
struct BlockSum {
  double units = 0;      // sum over the terms of |x|/unit rounded; exact below 2^53
  double unit = 0;       // the unit the block was summarized for
  double first = 0;      // the block's first term
  bool exact = false;    // every |x|/unit has the sign wanted, is below 2^52 and no tie
  bool uniform = false;  // every term has the bits of the first
  bool spoils = false;   // a term is a NaN or the infinity of the sign not wanted
};

// x/u for a power of two u is x * 2^k, k = -log2(u). 2^k itself may be
// beyond the doubles (u = 2^-1074 gives 2^1074), so the factor is taken in
// two halves. Each multiplication only moves the exponent, so the product
// is exact unless it overflows (then it is infinite and fails every test)
// or falls below the normal range, where it rounds to 0 as x/u does.
struct Scale {
  double high;  // sign * 2^(k/2), the sign of the terms wanted
  double low;   // 2^(k - k/2)
};

// The scale for `unit` and the terms' sign (+1 or -1); NaNs, which fail
// every test, for a unit that is not positive (no prediction).
Scale ScaleFor(double unit, double sign);

// Summarizes `count` terms for `unit`, wanting terms of the sign of `sign`
// (+1 or -1). What the worker threads do, one term at a time.
BlockSum Summarize(const double *terms, std::size_t count, double unit, double sign);

// Adds the summarized block to `sum` when that gives the very bits that
// adding its terms one by one in order would give, and returns true; leaves
// `sum` alone and returns false when the block must be added term by term.
bool AddBlock(double &sum, const BlockSum &block, double sign);

}  // namespace fast

#endif
