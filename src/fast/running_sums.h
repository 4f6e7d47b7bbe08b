// The running summary of the chunk kernel: what four lanes' current blocks
// of one axis add up to so far, and the two ways a term is added to it.
// Only the kernel includes it; every function is inlined into the kernel's
// generic and AVX2 code alike.
#ifndef PERFEKTGAS_FAST_RUNNING_SUMS_H
#define PERFEKTGAS_FAST_RUNNING_SUMS_H

#include <algorithm>
#include <cfloat>
#include <cstddef>

#include "fast/binade.h"
#include "fast/plan.h"
#include "fast/term.h"
#include "fast/vectors.h"
#include "platform/compiler.h"

namespace fast {

// Lanes of a vector of doubles: four doubles fill a 256-bit vector, so the
// kernel's eight lanes are two vectors, its halves.
constexpr unsigned kLanesPerVector = 4;

// The running summary of one axis for the current blocks of one half of the
// lanes, a lane of each member per lane of the half.
struct VectorSummary {
  V4d unit;
  V4d high;  // the two halves of sign / unit, see Scale
  V4d low;
  V4d units;
  V4d first;
  V4l bad;     // all ones in a lane once a term breaks the shortcut
  V4l differ;  // bits in which some term differs from the first
  V4l spoils;  // all ones in a lane once a term is a NaN or the other infinity
  // For deciding terms without dividing (see Bound): reciprocal area times
  // sign / unit, and the limit on |Y - r| of a decided term.
  V4d scaled_area;
  V4d limit;
  bool quick;  // every lane of the half may decide its terms in this block
};

// Adds four terms x, divided as Push divides them, to a half's summary:
// the vector form of Summarize. `against` is the infinity of the sign not
// wanted.
PERFEKTGAS_ALWAYS_INLINE void AddExact(const V4d &x, double against, VectorSummary &h) {
  const V4d y = x * h.high * h.low;
  const V4l fits = (y >= 0.0) & (y < kTwo52);
  const V4d rounded = (y + kTwo52) - kTwo52;
  const V4d rest = y - rounded;
  h.bad |= ~fits | (rest == 0.5) | (rest == -0.5);
  h.units += rounded;
  h.differ |= __builtin_bit_cast(V4l, x) ^ __builtin_bit_cast(V4l, h.first);
  // x != x holds for a NaN alone.
  h.spoils |= (x != x) | (x == against);  // NOLINT(misc-redundant-expression)
}

// Whether a lane's block of one axis may decide its terms, and with what.
//
// term.h decides the rounding of x * s (s = high * low = sign / unit) from
// Y = fl(fl(fl(n * rt) * ra) * high) * low) where rt, ra, n * rt and
// fl(n * rt) * ra lie in [kTermLeast, kTermGreatest] and Y > 0, and then
// where fl(0.5 - |Y - r|) > fl(Y * kTermAllowance). Here every such
// condition is settled once for the block, from its extremes: for positive
// operands a rounded product or quotient only grows with each operand, so
// with t from t_first to t_last and n from the plan's least to greatest
// numerator, rt lies from fl(1/t_last) to fl(1/t_first), p = fl(n * rt)
// from fl(least * rt_least) to fl(greatest * rt_greatest), and so on; if
// the extremes pass, every term does. With all of it normal, multiplying by
// the power of two s moves no rounding, so Y = fl(p * (ra * s)): one
// product per term, with ra * s formed once.
//
// The last condition becomes |Y - r| < limit. With G = fl(Ymax *
// kTermAllowance) for the block's greatest Y, limit = 0.5 - max(2 G, 2^-53)
// lies in [1/4, 1/2) (G <= 2^-3 for Ymax below 2^47), so 0.5 - limit is
// exact, and the block is quick only where it exceeds G. Then |Y - r| <
// limit gives 0.5 - |Y - r| > 0.5 - limit, so fl(0.5 - |Y - r|) >= 0.5 -
// limit > G >= fl(Y * kTermAllowance): term.h's condition.
struct LaneBound {
  bool quick;
  double scaled_area;
  double limit;
};

inline bool InTermRange(double v) {
  bool in_range = false;
  TermFactorInRange(v, in_range);
  return in_range;
}

inline LaneBound Bound(const Plan &plan, const Walls &walls, int axis, double t_first,
                       double t_last, double high, double low) {
  const double least = plan.least[axis];
  const double greatest = plan.greatest[axis];
  const double ra = walls.reciprocal[axis];
  const double rt_least = 1.0 / t_last;
  const double rt_greatest = 1.0 / t_first;
  const double p_least = least * rt_least;
  const double p_greatest = greatest * rt_greatest;
  const double scaled_area = ra * high * low;
  const double y_least = p_least * scaled_area;
  const double y_greatest = p_greatest * scaled_area;
  constexpr double kTwo47 = 0x1p47;
  const double allowance = y_greatest * kTermAllowance;
  const double limit = 0.5 - std::max(2 * allowance, 0x1p-53);
  const bool quick = least > 0 && InTermRange(rt_least) && InTermRange(rt_greatest) &&
                     InTermRange(ra) && InTermRange(p_least) && InTermRange(p_greatest) &&
                     InTermRange(p_least * ra) && InTermRange(p_greatest * ra) &&
                     scaled_area >= DBL_MIN && scaled_area <= DBL_MAX && y_least >= DBL_MIN &&
                     y_greatest < kTwo47 && 0.5 - limit > allowance;
  return {quick, scaled_area, limit};
}

// Y for four terms of a quick block from their products p = fl(n * rt),
// its rounding r and |Y - r|.
PERFEKTGAS_ALWAYS_INLINE void QuickProducts(const V4d &product, const V4d &scaled_area,
                                            V4d &rounded, V4d &distance) {
  const V4d y = product * scaled_area;
  rounded = (y + kTwo52) - kTwo52;
  TermMagnitude(y - rounded, distance);
}

// The same from the numerators and the reciprocals of the times.
PERFEKTGAS_ALWAYS_INLINE void QuickTerms(const V4d &numerator, const V4d &reciprocal,
                                         const V4d &scaled_area, V4d &rounded, V4d &distance) {
  QuickProducts(numerator * reciprocal, scaled_area, rounded, distance);
}

// Adds `count` terms of a half of every axis from kFrom, whose blocks are
// quick, in one pass: for each axis whose terms are all decided, their
// roundings r, and done[axis] set; an axis with a term that is not keeps
// its summary as it was, for the caller to divide its terms. product(axis,
// j) gives term j's fl(n * rt), the numerator times the reciprocal of its
// time: gathered from the table here, or formed once for every vessel of
// a pass (it depends on no wall).
template <int kFrom, class Product>
PERFEKTGAS_ALWAYS_INLINE void AddDecidedBy(const Product &product, std::size_t count,
                                           VectorSummary *const (&h)[3], bool (&done)[3]) {
  V4d units[3]{};
  const V4l all = V4l{} - 1;
  V4l decided[3] = {all, all, all};
  for (std::size_t j = 0; j < count; ++j) {
    for (int axis = kFrom; axis < 3; ++axis) {
      V4d p;
      product(axis, j, p);
      V4d rounded;
      V4d distance;
      QuickProducts(p, h[axis]->scaled_area, rounded, distance);
      decided[axis] &= distance < h[axis]->limit;
      units[axis] += rounded;
    }
  }
  for (int axis = kFrom; axis < 3; ++axis) {
    const V4l &d = decided[axis];
    if ((d[0] & d[1] & d[2] & d[3]) == 0) continue;
    // The sum of integers below 2^53 is exact in any order; see AddBlock.
    h[axis]->units += units[axis];
    // A decided term is finite and not zero: it differs from a first term
    // that is zero or infinite, the only case where `uniform` counts.
    h[axis]->differ |= -1;
    done[axis] = true;
  }
}

// AddDecidedBy with the products gathered from the table: entries[axis][j *
// 8] is term j's entry.
template <int kFrom>
PERFEKTGAS_ALWAYS_INLINE void AddDecided(const Plan &plan, const std::int32_t *const (&entries)[3],
                                         const V4d (*reciprocal)[2], std::size_t half,
                                         std::size_t count, VectorSummary *const (&h)[3],
                                         bool (&done)[3]) {
  AddDecidedBy<kFrom>(
      [&](int axis, std::size_t j, V4d &p) {
        const double *const table = plan.table[axis];
        const std::int32_t *const entry = entries[axis] + j * kLanes;
        const V4d numerator = {table[entry[0]], table[entry[1]], table[entry[2]], table[entry[3]]};
        p = numerator * reciprocal[j][half];
      },
      count, h, done);
}

}  // namespace fast

#endif
