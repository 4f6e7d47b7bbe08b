// A pressure term's rounding to the unit of its running sum, decided from
// products where that is certain, so that the two dependent divisions are
// needed only near a half-way point and at the edges of the double range.
//
// The term is x = fl(fl(n / t) / a): a numerator n (the weight times a
// velocity part, already a double), the time t and the wall area a, divided
// as the gas model divides them. A block sum adds round(x * s) for
// s = sign / u, u the unit of the running sum's binade, and needs to know
// that x * s is no tie (see BlockSum). Instead of x it takes
//   q = fl(fl(n * rt) * ra),  rt = fl(1 / t),  ra = fl(1 / a),
// one reciprocal of t per particle serving its three axes and one of a per
// axis and run, and decides round(x * s) from q where a bound on |q - x|
// allows it.
//
// The bound. Let e = 2^-53 (round to nearest) and z = n / (t a) exactly. If
// every exact intermediate result below is a normal double in magnitude
// (at least 2^-1022 and not overflowing), each rounding is one factor
// (1 + d) with |d| <= e:
//   x = z (1 + d1)(1 + d2)                 [n / t, then / a]
//   q = z (1 + d3)(1 + d4)(1 + d5)(1 + d6)  [1 / t, n * rt, 1 / a, p * ra]
// so |q - x| <= |z| max((1+e)^4 - (1-e)^2, (1+e)^2 - (1-e)^4)
//            = |z| (6e + 5e^2 + 4e^3 + e^4) <= |z| 6e (1 + e),
// and |z| = |q| / ((1+d3)...(1+d6)) <= |q| / (1-e)^4 <= |q| (1 + 5e):
//   |q - x| <= 6 (1 + 7e) e |q| < 6.0001 * 2^-53 * |q|.
// The decision allows 8 * 2^-53 |q| = 2^-50 |q|, a third more.
//
// When the intermediates are normal. The products p = fl(n * rt) and q, and
// rt and ra, are required to lie in [2^-1020, 2^1020] in magnitude, a factor
// of four inside the normal range on both sides. Then the exact 1 / t,
// 1 / a, n * rt and p * ra lie within a factor 1 + e of those and are
// normal; n / t = n * rt / (1 + d3) and the division path's
// fl(n / t) / a = z (1 + d1) lie within (1 + e)^4 of p and q and are normal
// too. Anything else takes the exact path: a zero, infinite or NaN term or
// factor, a subnormal or tiny area or time whose reciprocal overflows or
// exceeds 2^1020, a huge one whose reciprocal is subnormal, a product that
// underflows or overflows.
//
// The decision. Y = fl(fl(q * high) * low), where high * low = s and high
// and low are powers of two (high with the sign), both at least 1 or both at
// most 1 (as ScaleFor in the block sums splits them). If Y is finite and at
// least 2^-1022, neither product underflowed (a result below 2^-1022 only
// shrinks when multiplied by low <= 1) or overflowed, so Y = q s exactly.
// Then r = (Y + 2^52) - 2^52 is the integer nearest Y for 0 < Y < 2^52, and
// g = 0.5 - |Y - r| is Y's distance to the nearest half-way point (Y - r is
// exact: r = 0, or Y and r within a factor of two, Sterbenz's lemma; and
// 0.5 - |Y - r| is exact for |Y - r| >= 0.25 and otherwise rounded by at
// most e relative). The term is decided when
//   Y > 0  and  fl(0.5 - |Y - r|) > fl(Y * 2^-50).
// For Y >= 2^-972, Y * 2^-50 is exact, and the true distance exceeds
// Y 2^-50 / (1 + e) > 6.0001 e Y >= |q - x| |s| = |Y - x s|: x s lies
// strictly between r - 1/2 and r + 1/2, so round(x s) = r and x s is no tie.
// For Y < 2^-972, r = 0 and the distance is above 0.49, far beyond
// |Y - x s|. If Y is positive but below 2^-1022 (a product underflowed),
// q s is below 2^-1022 too, and x s below 2^-1021: it rounds to 0 with no
// tie, and r = 0. Y > 0 also says that q, and so x (both of the sign of z),
// has the sign wanted; a zero Y (underflow to 0) takes the exact path, as
// does every Y of the other sign. The test fails for Y >= 2^49 (the
// allowance reaches 1/2) and for an infinite or NaN Y (the comparisons are
// false). So a decided x s is positive, below 2^49 + 1/2 and no tie, and the
// block sum's own rounding of x would give r and count the term as good: it
// takes fl(fl(x * high) * low), which is x s exactly when x s >= 2^-1022 (as
// for Y) and otherwise lies in [0, 2^-1022] and rounds to 0, no tie.
//
// Preconditions: IEEE doubles, round to nearest, no flush-to-zero, no
// contraction of a multiplication and an addition into one (the build says
// -ffp-contract=off); rt and ra computed as 1.0 / t and 1.0 / a.
//
// Cost per term: two multiplications for q, two for Y, the rounding and a
// handful of comparisons, against two dependent divisions. The checks of rt
// and ra do not depend on the numerator: in a loop over the terms of one
// particle or one axis the compiler computes them once.
//
// What the caller still keeps: where a term is decided, x itself is not
// known, but it is finite, nonzero and normal, so it is neither a NaN nor an
// infinity that spoils a block, and it cannot share the bits of a zero or
// infinite first term (a block of identical zero or infinite terms is
// never decided).
#ifndef PERFEKTGAS_FAST_TERM_H
#define PERFEKTGAS_FAST_TERM_H

#include <cstdint>
#include <cstring>

#include "fast/binade.h"
#include "fast/vectors.h"
#include "platform/compiler.h"

// The allowance for |q - x| as a fraction of |q|: 8 * 2^-53 against the
// proven 6.0001 * 2^-53.
constexpr double kTermAllowance = 0x1p-50;
// Reciprocals and products outside [kTermLeast, kTermGreatest] in magnitude
// take the exact path: a factor of four inside the normal range.
constexpr double kTermLeast = 0x1p-1020;
constexpr double kTermGreatest = 0x1p1020;

// Four lanes, as the chunk kernel uses them; a comparison gives all ones
// (-1) in a lane where it holds.
using TermVector = fast::V4d;
using TermMask = fast::V4l;

// Everything below passes vectors by reference: a 256-bit vector passed or
// returned by value would change the calling convention between the generic
// code and the AVX2 code (and the compiler warns about that).

PERFEKTGAS_ALWAYS_INLINE void TermMagnitude(const double &v, double &magnitude) {
  magnitude = __builtin_fabs(v);
}

PERFEKTGAS_ALWAYS_INLINE void TermMagnitude(const TermVector &v, TermVector &magnitude) {
  TermMask bits;
  std::memcpy(&bits, &v, sizeof bits);
  bits &= INT64_MAX;  // clears the sign bits
  std::memcpy(&magnitude, &bits, sizeof magnitude);
}

// The same for the eight lanes of the AVX-512 kernel.
PERFEKTGAS_ALWAYS_INLINE void TermMagnitude(const fast::V8d &v, fast::V8d &magnitude) {
  fast::V8l bits;
  std::memcpy(&bits, &v, sizeof bits);
  bits &= INT64_MAX;  // clears the sign bits
  std::memcpy(&magnitude, &bits, sizeof magnitude);
}

// in_range = whether |v| lies in [kTermLeast, kTermGreatest]: false for 0,
// infinities and NaNs. M is bool for a double, TermMask for a vector.
template <typename D, typename M>
PERFEKTGAS_ALWAYS_INLINE void TermFactorInRange(const D &v, M &in_range) {
  D magnitude;
  TermMagnitude(v, magnitude);
  in_range = (magnitude >= kTermLeast) & (magnitude <= kTermGreatest);
}

// The decision term by term, exactly as the proof above states it. The
// kernel does not call DecideTerm, RoundTerm or RoundTerms: it settles the
// conditions once per block from the block's extremes (running_sums.h's Bound)
// and decides each term from one product (QuickTerms). They are kept as the
// proof's reference, against which the tests check the proof's cases and
// the kernel's bounds.
//
// The whole decision for a double or for four lanes, see above: units = r
// (meaningful only where decided), decided = whether the term is decided
// (per lane all ones or 0 for vectors).
template <typename D, typename M>
PERFEKTGAS_ALWAYS_INLINE void DecideTerm(const D &numerator, const D &reciprocal_time,
                                         const D &reciprocal_area, const D &high, const D &low,
                                         D &units, M &decided) {
  const D product = numerator * reciprocal_time;
  const D q = product * reciprocal_area;
  const D y = q * high * low;
  units = (y + fast::kTwo52) - fast::kTwo52;
  D distance;
  TermMagnitude(y - units, distance);
  const D gap = 0.5 - distance;
  M time_ok;
  M area_ok;
  M product_ok;
  M q_ok;
  TermFactorInRange(reciprocal_time, time_ok);
  TermFactorInRange(reciprocal_area, area_ok);
  TermFactorInRange(product, product_ok);
  TermFactorInRange(q, q_ok);
  decided = time_ok & area_ok & product_ok & q_ok & (y > 0.0) & (gap > y * kTermAllowance);
}

// One term: units = round(x * high * low) where needs_exact is false; where
// it is true, units means nothing and the caller divides. high and low as
// above (high * low = sign / u).
struct TermRounding {
  double units;
  bool needs_exact;
};

PERFEKTGAS_ALWAYS_INLINE TermRounding RoundTerm(double numerator, double reciprocal_time,
                                                double reciprocal_area, double high, double low) {
  TermRounding result{};
  bool decided = false;
  DecideTerm(numerator, reciprocal_time, reciprocal_area, high, low, result.units, decided);
  result.needs_exact = !decided;
  return result;
}

// Four terms, each lane as RoundTerm; needs_exact is all ones in a lane that
// needs the exact term and 0 in one that is decided.
PERFEKTGAS_ALWAYS_INLINE void RoundTerms(const TermVector &numerator,
                                         const TermVector &reciprocal_time,
                                         const TermVector &reciprocal_area, const TermVector &high,
                                         const TermVector &low, TermVector &units,
                                         TermMask &needs_exact) {
  TermMask decided;
  DecideTerm(numerator, reciprocal_time, reciprocal_area, high, low, units, decided);
  needs_exact = ~decided;
}

#endif
