#include "fast/term.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "fast/binade.h"
#include "platform/compiler.h"
#include "platform/cpu_features.h"

namespace {

using fast::kInfinity;
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

// A term as the block sums see it: numerator n, time t, area a, the unit u
// of the running sum and the sign its terms should have.
struct Term {
  double n;
  double t;
  double a;
  double unit;
  double sign;
};

// sign / unit split into two powers of two, as the block sums split it: the
// halves of k = -log2(unit), both of k's sign.
struct Scale {
  double high;
  double low;
};

Scale ScaleOf(const Term &term) {
  const int k = -std::ilogb(term.unit);
  return {term.sign * std::ldexp(1.0, k / 2), std::ldexp(1.0, k - k / 2)};
}

TermRounding Decide(const Term &term) {
  const Scale scale = ScaleOf(term);
  return RoundTerm(term.n, 1.0 / term.t, 1.0 / term.a, scale.high, scale.low);
}

// The model's term, and x * sign / u from it: ldexp is exact, or correctly
// rounded where the result is subnormal.
double Exact(const Term &term) { return term.n / term.t / term.a; }

double Scaled(const Term &term) {
  return term.sign * std::ldexp(Exact(term), -std::ilogb(term.unit));
}

// ---- Hand-built terms ------------------------------------------------------
//
// With t = 4 and a = 1/8, powers of two, every division and product is
// exact, so q = x = 2n. Take x = X * 2^-52 with the integer
// X = 3 * 2^51 + 128 + d, and u = 2^-44 (256 units of x): then
// x / u = X / 256 = 3 * 2^43 + 1/2 + d/256, d/256 from the half-way point.
// The allowance is (x / u) * 2^-50 = 6/256 + (128 + d)/2^58: a little above
// 6/256, so the term is decided for |d| >= 7 and not for |d| <= 6.
constexpr double kBase = 3.0 * 0x1p43;  // the integer below the half-way point

Term NearHalfWay(int d) {
  const double x = (3.0 * 0x1p51 + 128 + d) * 0x1p-52;
  return {x / 2, 4.0, 0.125, 0x1p-44, 1.0};
}

struct Case {
  std::string name;
  Term term;
  bool decided;
  double units;  // where decided
};

std::vector<Case> HandBuiltCases() {
  return {
      {"on the half-way point", NearHalfWay(0), false, 0},
      {"one unit of x above it", NearHalfWay(1), false, 0},
      {"one unit of x below it", NearHalfWay(-1), false, 0},
      {"six units above: inside the allowance", NearHalfWay(6), false, 0},
      {"six units below: inside the allowance", NearHalfWay(-6), false, 0},
      {"seven units above: outside it", NearHalfWay(7), true, kBase + 1},
      {"seven units below: outside it", NearHalfWay(-7), true, kBase},
      {"far above", NearHalfWay(127), true, kBase + 1},
      {"far below", NearHalfWay(-127), true, kBase},
      {"on an integer", NearHalfWay(-128), true, kBase},
      // x / u an integer where the allowance nears 1/2: 2^48 * 2^-50 = 1/4,
      // (2^49 - 1) * 2^-50 just below 1/2, 2^49 * 2^-50 = 1/2, not below it.
      {"x/u = 2^48", {0x1p48, 1, 1, 1, 1}, true, 0x1p48},
      {"x/u = 2^49 - 1", {0x1p49 - 1, 1, 1, 1, 1}, true, 0x1p49 - 1},
      {"x/u = 2^49", {0x1p49, 1, 1, 1, 1}, false, 0},
      {"x/u = 2^60", {0x1p60, 1, 1, 1, 1}, false, 0},
      // Signs: negative terms for a sum of negative terms, and the other way.
      {"negative term, negative sum", {-0x1p10, 1, 1, 1, -1}, true, 0x1p10},
      {"negative term, positive sum", {-0x1p10, 1, 1, 1, 1}, false, 0},
      {"positive term, negative sum", {0x1p10, 1, 1, 1, -1}, false, 0},
      // Not terms to decide on.
      {"zero", {0.0, 3, 5, 1, 1}, false, 0},
      {"negative zero", {-0.0, 3, 5, 1, 1}, false, 0},
      {"infinite numerator", {kInfinity, 3, 5, 1, 1}, false, 0},
      {"NaN numerator", {kNan, 3, 5, 1, 1}, false, 0},
      {"NaN time", {1, kNan, 5, 1, 1}, false, 0},
      {"zero time", {1, 0.0, 5, 1, 1}, false, 0},
      // Areas: subnormal (reciprocal infinite, or above 2^1020), at the
      // edge 2^-1020 (reciprocal 2^1020, still inside), and huge.
      {"subnormal area", {1, 1, 0x1p-1060, 0x1p1000, 1}, false, 0},
      {"area whose reciprocal overflows", {1, 1, 0x1p-1025, 0x1p1000, 1}, false, 0},
      {"area 2^-1021, reciprocal beyond 2^1020", {1, 1, 0x1p-1021, 0x1p1000, 1}, false, 0},
      {"area 2^-1020, reciprocal at 2^1020", {1, 1, 0x1p-1020, 0x1p1000, 1}, true, 0x1p20},
      {"area 2^1021, reciprocal below 2^-1020", {0x1p1000, 1, 0x1p1021, 0x1p-40, 1}, false, 0},
      {"area 2^1020, reciprocal at 2^-1020", {0x1p1000, 1, 0x1p1020, 0x1p-40, 1}, true, 0x1p20},
      // Times: subnormal (reciprocal infinite), the least normal one
      // (reciprocal 2^1022), huge (reciprocal subnormal).
      {"subnormal time", {1, 0x1p-1070, 1, 1, 1}, false, 0},
      {"least normal time", {1, DBL_MIN, 1, 0x1p1000, 1}, false, 0},
      {"huge time", {1, 0x1p1022, 1, 0x1p-1040, 1}, false, 0},
      {"largest time", {0x1p1000, DBL_MAX, 1, 0x1p-40, 1}, false, 0},
      // Numerators: the largest double, and 2^1021 (n / t beyond 2^1020);
      // 2^1020 is at the edge, still inside.
      {"largest numerator", {DBL_MAX, 1, 1, 0x1p1000, 1}, false, 0},
      {"numerator 2^1021", {0x1p1021, 1, 1, 0x1p1000, 1}, false, 0},
      {"numerator 2^1020", {0x1p1020, 1, 1, 0x1p1000, 1}, true, 0x1p20},
      // n / t underflows although x itself is normal, and n / t overflows
      // although x is finite.
      {"n/t subnormal", {0x1p-1000, 0x1p30, 0x1p-100, 0x1p-940, 1}, false, 0},
      {"n/t infinite", {0x1p1000, 0x1p-30, 0x1p100, 0x1p920, 1}, false, 0},
      // x / u below the normal range: it rounds to 0, no tie; and x / u so
      // small that the products reach 0, which takes the exact path.
      {"x/u subnormal", {0x1p-100, 1, 1, 0x1p950, 1}, true, 0},
      {"x/u beyond the doubles", {0x1p-200, 1, 1, 0x1p950, 1}, false, 0},
  };
}

TEST(Term, HandBuiltTermsAreDecidedOrNotAsDerived) {
  for (const Case &c : HandBuiltCases()) {
    const TermRounding rounding = Decide(c.term);
    EXPECT_EQ(!rounding.needs_exact, c.decided) << c.name;
    if (!rounding.needs_exact && c.decided) {
      EXPECT_EQ(rounding.units, c.units) << c.name;
    }
  }
}

// The hand-built expectations agree with the model's division: the derived
// integers are round(x/u), and the half-way terms are ties.
TEST(Term, HandBuiltExpectationsAreTheDividedTerms) {
  EXPECT_EQ(Scaled(NearHalfWay(0)), kBase + 0.5);
  for (const Case &c : HandBuiltCases()) {
    if (c.decided) {
      EXPECT_EQ(std::nearbyint(Scaled(c.term)), c.units) << c.name;
    }
  }
}

// Terms of a time and an area that are no powers of two, searched for
// numerators whose divided x lies exactly half-way between two multiples of
// u = 16 units of x: its last four bits are 1000.
TEST(Term, DividedTermsExactlyHalfWayAreNotDecided) {
  int found = 0;
  double n = 12345.678;
  for (int tries = 0; tries < 10000 && found < 20; ++tries, n = std::nextafter(n, kInfinity)) {
    const double t = 3.7;
    const double a = 0.3;
    const double x = Exact({n, t, a, 1, 1});
    const double unit = std::ldexp(1.0, std::ilogb(x) - 52 + 4);
    const Term term{n, t, a, unit, 1};
    const double y = Scaled(term);
    if (y - std::floor(y) != 0.5) continue;
    ++found;
    EXPECT_TRUE(Decide(term).needs_exact) << "n = " << n;
  }
  EXPECT_EQ(found, 20);
}

// ---- Random terms ----------------------------------------------------------

// Terms of every kind: numerators 2 m N v from masses across the double
// range, counts up to 2^31 - 1 and velocity parts of both signs; times and
// areas mostly moderate, one in eight from anywhere in the double range; the
// unit 2^j units of x for j from -5 (x/u beyond 2^52) to 70 (x/u far below
// 1), half of them with j from 1 to 12, where x/u lies close to half-way
// points often; the sign of x, one in sixteen the other.
class RandomTerms {
 public:
  Term Next() {
    const double m = std::ldexp(Uniform(1, 2), Int(-100, 100));
    const auto count = static_cast<double>(Int(1, 2147483647));
    const double v = Uniform(-10, 10);
    Term term{};
    term.n = (2 * m * count) * v;
    term.t = Magnitude();
    term.a = Magnitude();
    const double x = Exact(term);
    const int j = Int(0, 1) == 0 ? Int(1, 12) : Int(-5, 70);
    const bool usable = std::isfinite(x) && x != 0;
    const int exponent = usable ? std::ilogb(x) - 52 + j : 0;
    term.unit = std::ldexp(1.0, std::max(-1074, std::min(1023, exponent)));
    term.sign = (std::signbit(x) ? -1.0 : 1.0) * (Int(0, 15) == 0 ? -1.0 : 1.0);
    return term;
  }

 private:
  double Uniform(double from, double to) {
    return std::uniform_real_distribution<double>(from, to)(engine_);
  }
  int Int(int from, int to) { return std::uniform_int_distribution<int>(from, to)(engine_); }
  double Magnitude() {
    const int exponent = Int(0, 7) == 0 ? Int(-1074, 1023) : Int(-60, 60);
    return std::ldexp(Uniform(1, 2), exponent);
  }
  std::mt19937_64 engine_{20261222};
};

constexpr int kRandomTerms = 1000000;

// Whenever the function decides, its integer is round(x/u) of the divided
// x, and x/u is positive, below 2^52 and no tie: what the block sum's own
// rounding of x would have found. And it does decide where x/u is plainly
// far from a half-way point and nothing is near the range's edges.
TEST(Term, DecidedRandomTermsAreTheDividedTermsRounded) {
  RandomTerms terms;
  for (int i = 0; i < kRandomTerms; ++i) {
    const Term term = terms.Next();
    const TermRounding rounding = Decide(term);
    const double y = Scaled(term);
    const double distance = std::fabs(y - std::floor(y) - 0.5);
    if (!rounding.needs_exact) {
      ASSERT_TRUE(y >= 0 && !std::signbit(y) && y < 0x1p52) << "term " << i << ", x/u " << y;
      ASSERT_NE(distance, 0) << "term " << i << ", x/u " << y;
      ASSERT_EQ(rounding.units, std::nearbyint(y)) << "term " << i << ", x/u " << y;
    }
    const double x = Exact(term);
    const double first = term.n / term.t;
    const bool moderate = std::fabs(x) > 0x1p-1000 && std::fabs(x) < 0x1p1000 &&
                          std::fabs(first) > 0x1p-1000 && std::fabs(first) < 0x1p1000 &&
                          std::fabs(std::ilogb(term.t)) < 1000 &&
                          std::fabs(std::ilogb(term.a)) < 1000;
    if (moderate && y >= 1 && y < 0x1p40 && distance > y * 0x1p-47) {
      ASSERT_FALSE(rounding.needs_exact) << "term " << i << ", x/u " << y;
    }
  }
}

// The bound itself: |q - x| <= 6.0001 * 2^-53 * |q| wherever the factors
// and products are inside the range the proof needs. q and x are within a
// factor of two, so q - x is exact.
TEST(Term, ProductsStayWithinTheProvenBoundOfTheDividedTerm) {
  RandomTerms terms;
  for (int i = 0; i < kRandomTerms; ++i) {
    const Term term = terms.Next();
    const double rt = 1.0 / term.t;
    const double ra = 1.0 / term.a;
    const double product = term.n * rt;
    const double q = product * ra;
    bool in_range = false;
    bool time_ok = false;
    bool area_ok = false;
    bool product_ok = false;
    TermFactorInRange(q, in_range);
    TermFactorInRange(rt, time_ok);
    TermFactorInRange(ra, area_ok);
    TermFactorInRange(product, product_ok);
    if (!(in_range && time_ok && area_ok && product_ok)) continue;
    const double x = Exact(term);
    ASSERT_LE(std::fabs(q - x), 6.0001 * 0x1p-53 * std::fabs(q)) << "term " << i;
  }
}

// ---- Four lanes ------------------------------------------------------------

using LaneDecision = void (*)(const TermVector *in, TermVector &units, TermMask &needs_exact);

// in: numerators, reciprocals of t, reciprocals of a, high, low.
void Generic(const TermVector *in, TermVector &units, TermMask &needs_exact) {
  RoundTerms(in[0], in[1], in[2], in[3], in[4], units, needs_exact);
}

#ifdef PERFEKTGAS_X86
PERFEKTGAS_AVX2 void Avx2(const TermVector *in, TermVector &units, TermMask &needs_exact) {
  RoundTerms(in[0], in[1], in[2], in[3], in[4], units, needs_exact);
}
#endif

std::vector<LaneDecision> SupportedLanes() {
  std::vector<LaneDecision> lanes = {Generic};
#ifdef PERFEKTGAS_X86
  if (HasAvx2()) lanes.push_back(Avx2);
#endif
  return lanes;
}

// Each lane decides as RoundTerm does, for the generic code and the AVX2
// code, over the hand-built terms and random ones, four at a time.
TEST(Term, FourLanesDecideAsOneTermDoes) {
  std::vector<Term> all;
  for (const Case &c : HandBuiltCases()) all.push_back(c.term);
  RandomTerms terms;
  while (all.size() < 100000) all.push_back(terms.Next());
  for (const LaneDecision lanes : SupportedLanes()) {
    for (std::size_t i = 0; i + 4 <= all.size(); i += 4) {
      TermVector in[5];
      for (int l = 0; l < 4; ++l) {
        const Term &term = all[i + l];
        const Scale scale = ScaleOf(term);
        in[0][l] = term.n;
        in[1][l] = 1.0 / term.t;
        in[2][l] = 1.0 / term.a;
        in[3][l] = scale.high;
        in[4][l] = scale.low;
      }
      TermVector units;
      TermMask needs_exact;
      lanes(in, units, needs_exact);
      for (int l = 0; l < 4; ++l) {
        const TermRounding one = Decide(all[i + l]);
        ASSERT_EQ(needs_exact[l], one.needs_exact ? -1 : 0) << "term " << i + l;
        if (!one.needs_exact) {
          ASSERT_EQ(units[l], one.units) << "term " << i + l;
        }
      }
    }
  }
}

}  // namespace
