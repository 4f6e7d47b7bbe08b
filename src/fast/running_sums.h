// The running summary of the chunk kernel: what a vector's lanes' current
// blocks of one axis add up to so far, and the two ways a term is added to
// it. Only the kernel includes it; every function is inlined into the
// kernel's generic, AVX2 and AVX-512 code alike.
#ifndef PERFEKTGAS_FAST_RUNNING_SUMS_H
#define PERFEKTGAS_FAST_RUNNING_SUMS_H

#include <algorithm>
#include <cfloat>
#include <cstddef>
#include <cstdint>

#include "fast/binade.h"
#include "fast/plan.h"
#include "fast/term.h"
#include "fast/vectors.h"
#include "platform/compiler.h"

namespace fast {

// The running summary of one axis for the current blocks of one part of the
// lanes, a lane of each member per lane of the part: D and L are the
// path's vectors (see Width), four lanes each (two parts) or eight (one).
template <class D, class L>
struct VectorSummary {
  D unit;
  D high;  // the two halves of sign / unit, see Scale
  D low;
  D units;
  D first;
  L bad;     // all ones in a lane once a term breaks the shortcut
  L differ;  // bits in which some term differs from the first
  L spoils;  // all ones in a lane once a term is a NaN or the other infinity
  // For deciding terms without dividing (see Bound): reciprocal area times
  // sign / unit, and the limit on |Y - r| of a decided term.
  D scaled_area;
  D limit;
  bool quick;  // every lane of the part may decide its terms in this block
};

// Adds a vector of terms x, divided as Push divides them, to a part's
// summary: the vector form of Summarize. `against` is the infinity of the
// sign not wanted.
template <class D, class L>
PERFEKTGAS_ALWAYS_INLINE void AddExact(const D &x, double against, VectorSummary<D, L> &h) {
  const D y = x * h.high * h.low;
  const L fits = (y >= 0.0) & (y < kTwo52);
  const D rounded = (y + kTwo52) - kTwo52;
  const D rest = y - rounded;
  h.bad |= ~fits | (rest == 0.5) | (rest == -0.5);
  h.units += rounded;
  h.differ |= __builtin_bit_cast(L, x) ^ __builtin_bit_cast(L, h.first);
  // x != x holds for a NaN alone.
  h.spoils |= (x != x) | (x == against);  // NOLINT(misc-redundant-expression)
}

#ifdef PERFEKTGAS_X86_64
// The same for eight lanes in AVX-512 code, each comparison into an opmask
// and spread to a vector where the summary keeps one: GCC 12 takes the
// vector form's comparisons of 512-bit doubles lane by lane.
PERFEKTGAS_AVX512 inline void AddExact(const V8d &x, double against, VectorSummary<V8d, V8l> &h) {
  const V8d y = x * h.high * h.low;
  const auto wide = __builtin_bit_cast(__m512d, y);
  const V8d rounded = (y + kTwo52) - kTwo52;
  const auto rest = __builtin_bit_cast(__m512d, y - rounded);
  const auto zero = __builtin_bit_cast(__m512d, V8d{});
  const auto two52 = __builtin_bit_cast(__m512d, V8d{} + kTwo52);
  const auto half = __builtin_bit_cast(__m512d, V8d{} + 0.5);
  const auto minus_half = __builtin_bit_cast(__m512d, V8d{} - 0.5);
  const __mmask8 fits =
      _mm512_cmp_pd_mask(wide, zero, _CMP_GE_OQ) & _mm512_cmp_pd_mask(wide, two52, _CMP_LT_OQ);
  const __mmask8 bad = static_cast<__mmask8>(~fits) | _mm512_cmp_pd_mask(rest, half, _CMP_EQ_OQ) |
                       _mm512_cmp_pd_mask(rest, minus_half, _CMP_EQ_OQ);
  h.bad |= __builtin_bit_cast(V8l, _mm512_movm_epi64(bad));
  h.units += rounded;
  h.differ |= __builtin_bit_cast(V8l, x) ^ __builtin_bit_cast(V8l, h.first);
  const auto term = __builtin_bit_cast(__m512d, x);
  const auto other = __builtin_bit_cast(__m512d, V8d{} + against);
  // A NaN is unordered with itself.
  const __mmask8 spoils =
      _mm512_cmp_pd_mask(term, term, _CMP_UNORD_Q) | _mm512_cmp_pd_mask(term, other, _CMP_EQ_OQ);
  h.spoils |= __builtin_bit_cast(V8l, _mm512_movm_epi64(spoils));
}
#endif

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

// Y for a vector of terms of a quick block from their products
// p = fl(n * rt), its rounding r and |Y - r|.
template <class D>
PERFEKTGAS_ALWAYS_INLINE void QuickProducts(const D &product, const D &scaled_area, D &rounded,
                                            D &distance) {
  const D y = product * scaled_area;
  rounded = (y + kTwo52) - kTwo52;
  TermMagnitude(y - rounded, distance);
}

#ifdef PERFEKTGAS_WASM_SIMD
// The same in WebAssembly, each half rounded by one instruction: Y of a
// quick block lies in [DBL_MIN, 2^47) (Bound), where adding and taking
// away 2^52 rounds to the nearest integer, ties to even, as nearest does.
PERFEKTGAS_ALWAYS_INLINE void QuickProducts(const V4d &product, const V4d &scaled_area,
                                            V4d &rounded, V4d &distance) {
  using V2d = double __attribute__((vector_size(16)));
  const V4d y = product * scaled_area;
  const auto low = __builtin_bit_cast(v128_t, __builtin_shufflevector(y, y, 0, 1));
  const auto high = __builtin_bit_cast(v128_t, __builtin_shufflevector(y, y, 2, 3));
  const auto low_rounded = __builtin_bit_cast(V2d, wasm_f64x2_nearest(low));
  const auto high_rounded = __builtin_bit_cast(V2d, wasm_f64x2_nearest(high));
  rounded = __builtin_shufflevector(low_rounded, high_rounded, 0, 1, 2, 3);
  TermMagnitude(y - rounded, distance);
}
#endif

// The same from the numerators and the reciprocals of the times.
PERFEKTGAS_ALWAYS_INLINE void QuickTerms(const V4d &numerator, const V4d &reciprocal,
                                         const V4d &scaled_area, V4d &rounded, V4d &distance) {
  QuickProducts(numerator * reciprocal, scaled_area, rounded, distance);
}

// Which lanes have had every term decided so far: a mask vector L (all
// ones in a lane while it holds), and in AVX-512 code an opmask register,
// which a masked comparison narrows in one instruction where the vector
// would take a comparison, a move between registers and an and.
template <class D, class L>
struct Decisions {
  using Lanes = L;
};

template <class L>
PERFEKTGAS_ALWAYS_INLINE void StartDecisions(L &decided) {
  decided = L{} - 1;
}

template <class D, class L>
PERFEKTGAS_ALWAYS_INLINE void Decide(const D &distance, const D &limit, L &decided) {
  decided &= distance < limit;
}

template <class L>
PERFEKTGAS_ALWAYS_INLINE bool AllDecided(const L &decided) {
  std::int64_t every = -1;
  for (unsigned lane = 0; lane < sizeof(L) / sizeof(std::int64_t); ++lane) every &= decided[lane];
  return every != 0;
}

#ifdef PERFEKTGAS_X86_64
template <>
struct Decisions<V8d, V8l> {
  using Lanes = __mmask8;
};

PERFEKTGAS_ALWAYS_INLINE void StartDecisions(__mmask8 &decided) { decided = 0xFF; }

// distance < limit in the lanes still decided, as the comparison of
// vectors gives it (false for a NaN).
PERFEKTGAS_AVX512 inline void Decide(const V8d &distance, const V8d &limit, __mmask8 &decided) {
  decided = _mm512_mask_cmp_pd_mask(decided, __builtin_bit_cast(__m512d, distance),
                                    __builtin_bit_cast(__m512d, limit), _CMP_LT_OQ);
}

PERFEKTGAS_ALWAYS_INLINE bool AllDecided(const __mmask8 &decided) { return decided == 0xFF; }
#endif

// Adds `count` terms of a part of every axis from kFrom, whose blocks are
// quick, in one pass: for each axis whose terms are all decided, their
// roundings r, and done[axis] set; an axis with a term that is not keeps
// its summary as it was, for the caller to divide its terms. product(axis,
// j) gives term j's fl(n * rt), the numerator times the reciprocal of its
// time: gathered from the table here, or formed once for every vessel of
// a pass (it depends on no wall).
#ifdef PERFEKTGAS_WASM_SIMD
// AddDecidedBy in WebAssembly, one axis at a time: V8 gives the code 15
// vector registers, and the three axes' sums, decisions and bounds
// together take some thirty, the rest going to the stack and back every
// particle. Each axis's sum sees the same terms in the same order either
// way; its decisions are kept in one vector for both halves of the lanes,
// joined by v128.and (the mask form compiles to a bitselect, three
// instructions in V8).
template <int kFrom, class Product>
PERFEKTGAS_ALWAYS_INLINE void AddDecidedBy(const Product &product, std::size_t count,
                                           VectorSummary<V4d, V4l> *const (&h)[3],
                                           bool (&done)[3]) {
  for (int axis = kFrom; axis < 3; ++axis) {
    V4d units{};
    // All ones in a lane while its terms, of either half, are decided.
    v128_t decided = wasm_i64x2_splat(-1);
    const V4d scaled_area = h[axis]->scaled_area;
    const V4d limit = h[axis]->limit;
    for (std::size_t j = 0; j < count; ++j) {
      V4d p;
      product(axis, j, p);
      V4d rounded;
      V4d distance;
      QuickProducts(p, scaled_area, rounded, distance);
      const V4l below = distance < limit;
      decided = wasm_v128_and(
          decided, __builtin_bit_cast(v128_t, __builtin_shufflevector(below, below, 0, 1)) &
                       __builtin_bit_cast(v128_t, __builtin_shufflevector(below, below, 2, 3)));
      units += rounded;
    }
    if (!wasm_i64x2_all_true(decided)) continue;
    // The sum of integers below 2^53 is exact in any order; see AddBlock.
    h[axis]->units += units;
    h[axis]->differ |= -1;
    done[axis] = true;
  }
}
#else
template <int kFrom, class D, class L, class Product>
PERFEKTGAS_ALWAYS_INLINE void AddDecidedBy(const Product &product, std::size_t count,
                                           VectorSummary<D, L> *const (&h)[3], bool (&done)[3]) {
  D units[3]{};
  using Decided = typename Decisions<D, L>::Lanes;
  Decided decided[3];
  for (Decided &d : decided) StartDecisions(d);
  for (std::size_t j = 0; j < count; ++j) {
    for (int axis = kFrom; axis < 3; ++axis) {
      D p;
      product(axis, j, p);
      D rounded;
      D distance;
      QuickProducts(p, h[axis]->scaled_area, rounded, distance);
      Decide(distance, h[axis]->limit, decided[axis]);
      units[axis] += rounded;
    }
  }
  for (int axis = kFrom; axis < 3; ++axis) {
    if (!AllDecided(decided[axis])) continue;
    // The sum of integers below 2^53 is exact in any order; see AddBlock.
    h[axis]->units += units[axis];
    // A decided term is finite and not zero: it differs from a first term
    // that is zero or infinite, the only case where `uniform` counts.
    h[axis]->differ |= -1;
    done[axis] = true;
  }
}
#endif

// The numerators of a vector of terms from the table: one per lane, at
// the lanes' entries. Formed whole, as one vector of loaded values: filled
// lane by lane, the compiler would take it through memory.
PERFEKTGAS_ALWAYS_INLINE void Gather(const double *table, const std::int32_t *entry,
                                     V4d &numerator) {
  numerator = V4d{table[entry[0]], table[entry[1]], table[entry[2]], table[entry[3]]};
}
// Eight lanes as two vectors of four, joined: filled one lane after
// another, GCC makes the eight loads a chain of masked broadcasts into one
// register, each waiting on the one before (the processor's gather
// instruction, tried as well, took twice the time of all this).
PERFEKTGAS_ALWAYS_INLINE void Gather(const double *table, const std::int32_t *entry,
                                     V8d &numerator) {
  V4d low;
  V4d high;
  Gather(table, entry, low);
  Gather(table, entry + 4, high);
  numerator = __builtin_shufflevector(low, high, 0, 1, 2, 3, 4, 5, 6, 7);
}

// AddDecidedBy with the products gathered from the table: entries[axis][j *
// 8] is term j's entry.
template <int kFrom, class D, class L, unsigned kParts>
PERFEKTGAS_ALWAYS_INLINE void AddDecided(const Plan &plan, const std::int32_t *const (&entries)[3],
                                         const D (*reciprocal)[kParts], std::size_t part,
                                         std::size_t count, VectorSummary<D, L> *const (&h)[3],
                                         bool (&done)[3]) {
  AddDecidedBy<kFrom>(
      [&](int axis, std::size_t j, D &p) {
        D numerator;
        Gather(plan.table[axis], entries[axis] + j * kLanes, numerator);
        p = numerator * reciprocal[j][part];
      },
      count, h, done);
}

}  // namespace fast

#endif
