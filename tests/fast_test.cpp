/*
 * Holds the fast evaluation to the plain one, mostly bit for bit, in three layers. TimeLine is
 * compared with repeated addition, BlockSum with adding the terms one by one, and Evaluation with
 * a whole run of Perfektgas. The runs pass their input and results through global variables
 * (buffer, a, b, c, t, P1 and others), so ModelRuns and FastRun each reset these first, copy the
 * results into a State, and reset them again. Further tests check that the shortcuts are really
 * taken and that unsuitable input is refused.
 */
#include "fast.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

#include "run_state.h"

namespace {

std::uint64_t Bits(double x) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &x, sizeof bits);
  return bits;
}

// Doubles compared bit for bit: the sign of a zero and a NaN's bits count.
#define EXPECT_SAME(actual, expected) \
  EXPECT_EQ(Bits(actual), Bits(expected)) << (actual) << " vs " << (expected)

TEST(TimeLine, EveryValueEqualsTheAdditions) {
  struct Case {
    double start, dt;
    std::uint64_t additions;
  };
  // Each row gives a start, a step and how many additions to follow. In the row from 1e6 the
  // spacing of doubles is 2^-33, about 1.2e-10, so adding 1e-12 rounds back to 1e6 every time.
  const Case cases[] = {
      {0, 0.01, 2000000},        // the program's: through the tie binade [2^-6, 2^-5)
      {0.3, 0.1, 100000},        // a step near its unit's half at every binade
      {4.9e-324, 0.01, 10000},   // from a subnormal
      {0x1p-6, 0x1p-60, 10000},  // a step of one unit's fraction
      {1e6, 1e-12, 10000},       // a step below half a unit: t never moves
      {0, 3.0, 100000},          // steps that are integers
      {0, 0x1.8p-1074, 1000},    // ties in the smallest binades
  };
  for (const Case &x : cases) {
    const fast::TimeLine line(x.start, x.dt, x.additions);
    ASSERT_TRUE(line.Valid()) << x.start << " + " << x.dt;
    double t = x.start;
    std::uint64_t wrong = 0;
    for (std::uint64_t s = 0; s <= x.additions; ++s) {
      // Compares before adding, so At(0) must be the start itself and At(additions) is checked
      // too. The count of wrong values goes up only on a mismatch, which limits the reports to
      // five for a case.
      if (Bits(line.At(s)) != Bits(t) && wrong++ < 5) {
        ADD_FAILURE() << x.start << " + " << x.dt << " after " << s << ": " << line.At(s)
                      << " instead of " << t;
      }
      t = t + x.dt;
    }
  }
}

TEST(TimeLine, FewPiecesForTheProgramsStep) {
  // The product is 4294967294, too large for int, so the first factor has to be 64 bits wide. The
  // bound below shows that the pieces do not grow with the number of additions.
  const fast::TimeLine line(0, 0.01, std::uint64_t{2} * 2147483647);
  ASSERT_TRUE(line.Valid());
  EXPECT_LT(line.Pieces(), 200u);
}

TEST(TimeLine, RefusesWhatItCannotFollow) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  for (const auto &[start, dt] : {std::pair{0.0, 0.0},
                                  {0.0, -0.01},
                                  {-1.0, 0.01},
                                  {nan, 0.01},
                                  {0.0, nan},
                                  {0.0, inf},
                                  {inf, 0.01}}) {
    EXPECT_FALSE(fast::TimeLine(start, dt, 10).Valid()) << start << " + " << dt;
  }
}

// The literal sum: what Push does with a block of terms.
double Literal(double sum, const std::vector<double> &terms) {
  // Each addition rounds to a double, so the order of the terms is part of the result and must
  // stay as it is.
  for (const double x : terms) sum = x + sum;
  return sum;
}

// Spacing of doubles in the binade of `sum`: for 1000, in [512, 1024), it is 2^(9-52) = 2^-43. The
// sum must be finite and not zero, since ilogb gives no usable exponent otherwise.
double UnitOf(double sum) { return std::ldexp(1.0, std::ilogb(std::fabs(sum)) - 52); }

TEST(BlockSum, AddsAsTheTermsDoOrRefuses) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double u = UnitOf(1.0);  // 2^-52
  struct Case {
    const char *name;
    double sum;
    std::vector<double> terms;
    bool summed;  // whether the shortcut applies
  };
  // Terms round one at a time, not as a total: in "below half a unit" they come to 1.04 units, yet
  // each addition to 1.5 rounds back to 1.5. A tie is refused because its rounding depends on
  // whether the sum is even at that moment. Ending exactly at 2.0 is refused as well, since the
  // spacing doubles there.
  const Case cases[] = {
      {"inside a binade", 1.0, {0.1, 0.2, 0.3, 1e-17, 0.25}, true},
      {"below half a unit", 1.5, {u * 0.25, u * 0.49, u * 0.3}, true},
      {"negative terms into a negative sum", -1.0, {-0.1, -0.2, -0.3}, true},
      {"crossing into the next binade", 1.75, {0.1, 0.2}, false},
      {"ending exactly at the binade's top", 2.0 - 4 * u, {u, u, 2 * u}, false},
      {"a tie", 1.0, {0.1, u * 1.5, 0.1}, false},
      {"a tie below one unit", 1.0, {u * 0.5}, false},
      {"a term of the other sign", 1.0, {0.1, -0.01}, false},
      {"an infinite term among finite ones", 1.0, {0.1, inf}, false},
      {"a NaN term", 1.0, {nan}, false},
      {"a zero sum", 0.0, {0.1, 0.2}, false},
      {"a small sum", 1e-300, {1e-301, 3e-302}, true},
      {"the least binade of normal sums", 0x1p-1022, {4.9e-324, 2e-323, 1e-309}, true},
      {"a subnormal sum", 0x1p-1023, {4.9e-324}, false},
      {"a sum in the largest binade", 1e308, {1e292, 3e291}, true},
      {"a sum that overflows", 1.7e308, {1e308}, false},
      {"all the same infinity", 1.0, {inf, inf, inf}, true},
      {"all the same infinity into the other", -inf, {inf, inf}, true},
      {"all negative zeros into a zero", 0.0, {-0.0, -0.0}, true},
      {"all negative zeros into a negative zero", -0.0, {-0.0, -0.0}, true},
      {"all zeros into a subnormal", 4.9e-324, {0.0, 0.0}, true},
      {"finite terms into an infinite sum", inf, {1.0, 1e308, inf, 0.0}, true},
      {"the other infinity into an infinite sum", inf, {1.0, -inf}, false},
      {"a NaN into an infinite sum", inf, {1.0, nan}, false},
      {"negative terms into a negative infinity", -inf, {-1.0, -inf}, true},
  };
  for (const Case &x : cases) {
    // The first term decides the sign for the whole block. signbit, unlike a comparison with 0,
    // also counts -0.0 as negative, which the rows of negative zeros need.
    const double sign = x.terms.empty() || !std::signbit(x.terms[0]) ? 1.0 : -1.0;
    // UnitOf cannot take a zero or infinite sum, so those rows pass 1.0 as a stand-by unit.
    const double unit = x.sum != 0 && std::isfinite(x.sum) ? UnitOf(x.sum) : 1.0;
    const fast::BlockSum block = fast::Summarize(x.terms.data(), x.terms.size(), unit, sign);
    double sum = x.sum;
    EXPECT_EQ(fast::AddBlock(sum, block, sign), x.summed) << x.name;
    if (x.summed) {
      EXPECT_SAME(sum, Literal(x.sum, x.terms)) << x.name;
    } else {
      EXPECT_SAME(sum, x.sum) << x.name << ": changed although refused";
    }
  }
}

TEST(BlockSum, RefusesAUnitOtherThanTheSums) {
  const std::vector<double> terms{0.1, 0.2};
  double sum = 1.0;
  // The block is summarized in units of 2^-51, but doubles near 1.0 are 2^-52 apart. AddBlock has
  // to notice the wrong prediction and leave the sum alone.
  const fast::BlockSum block = fast::Summarize(terms.data(), terms.size(), UnitOf(2.0), 1);
  EXPECT_FALSE(fast::AddBlock(sum, block, 1));
  EXPECT_EQ(sum, 1.0);
}

// Long random blocks whose predicted unit is right: the shortcut holds
// exactly wherever it applies, and applies almost everywhere.
TEST(BlockSum, LongBlocksEqualTheirLiteralSums) {
  std::srand(7);
  int summed = 0;
  for (int round = 0; round < 200; ++round) {
    // Starts run from 1000 to 1999. With glibc's rand() a block adds about 97 on average, so
    // starts shortly below 1024 or 2048 cross into the next binade and are refused; asking for
    // more than 150 of 200 leaves room for them.
    const double sum = 1000.0 + std::rand() % 1000;
    std::vector<double> terms;
    for (int i = 0; i < 1000; ++i) terms.push_back(std::rand() / 1e9 / (1 + std::rand() % 50));
    const fast::BlockSum block = fast::Summarize(terms.data(), terms.size(), UnitOf(sum), 1);
    double fast_sum = sum;
    if (fast::AddBlock(fast_sum, block, 1)) {
      ++summed;
      EXPECT_SAME(fast_sum, Literal(sum, terms));
    }
  }
  EXPECT_GT(summed, 150);
}

// The model's run, whole run state, against the fast evaluation's.
struct State {
  // States are filled by position in ModelRuns and FastRun. Most fields are doubles, so a changed
  // order here would still compile while values landed in the wrong fields; change all three
  // together.
  Vektor dr, e;
  double t_after_ensemble, dlr, ri, v, t, P1, P2, P3, P, T;
  std::int32_t nn;
};

struct Vessel {
  double a, b, c;
};

std::ostream &operator<<(std::ostream &os, const Vessel &x) {
  return os << x.a << " " << x.b << " " << x.c;
}

void ExpectSameState(const State &fast, const State &model) {
  EXPECT_EQ(fast.dr, model.dr);
  EXPECT_EQ(fast.e, model.e);
  EXPECT_SAME(fast.t_after_ensemble, model.t_after_ensemble);
  EXPECT_SAME(fast.dlr, model.dlr);
  EXPECT_SAME(fast.ri, model.ri);
  EXPECT_SAME(fast.v, model.v);
  EXPECT_SAME(fast.t, model.t);
  EXPECT_SAME(fast.P1, model.P1);
  EXPECT_SAME(fast.P2, model.P2);
  EXPECT_SAME(fast.P3, model.P3);
  EXPECT_SAME(fast.P, model.P);
  EXPECT_SAME(fast.T, model.T);
  EXPECT_EQ(fast.nn, model.nn);
}

// Runs the vessels on one ensemble of `count` particles from the unseeded
// rand(), by the model.
std::vector<State> ModelRuns(std::int32_t count, const std::vector<Vessel> &vessels) {
  ResetRunState();
  // The C standard gives rand() the same sequence after srand(1) as with no seeding at all, so
  // earlier tests that drew or seeded do not matter.
  std::srand(1);
  buffer = count;
  Perfektgas N;
  N.Print();
  N.RVK();
  N.VNK();
  N.RNK();
  const double t_after = t;
  std::vector<State> states;
  for (const Vessel &vessel : vessels) {
    // All vessels share one ensemble. The time goes back to its value after the ensemble and the
    // three sums to zero, so that no vessel starts from what the previous one left.
    t = t_after;
    P1 = P2 = P3 = 0;
    a = vessel.a;
    b = vessel.b;
    c = vessel.c;
    N.Push();
    N.Temp();
    N.Hit();
    states.push_back({N.dr, N.e, t_after, dlr, ri, v, t, P1, P2, P3, P, T, nn});
  }
  N.DEL();
  ResetRunState();
  return states;
}

// Evaluates a single vessel with an ensemble of its own. The layout and the choice of code are set
// before Ensemble, and the extents only between Ensemble and Push, as in ModelRuns. Nothing seeds
// rand() here: the evaluation is told which generator to match.
State FastRun(std::int32_t count, const Vessel &vessel, unsigned threads, std::uint64_t block,
              std::uint64_t chunk, bool generic) {
  ResetRunState();
  buffer = count;
  Perfektgas N;
  fast::Evaluation run(Generator::kGlibc, threads);
  run.Layout(block, chunk);
  if (generic) run.UseGenericCode();
  // An ASSERT would not compile in a function that returns a value, so a failure here is recorded
  // and the run goes on.
  EXPECT_TRUE(run.Possible());
  run.Ensemble(N);
  const double t_after = t;
  a = vessel.a;
  b = vessel.b;
  c = vessel.c;
  run.Push();
  N.Temp();
  N.Hit();
  const State state{N.dr, N.e, t_after, dlr, ri, v, t, P1, P2, P3, P, T, nn};
  ResetRunState();
  return state;
}

// Besides ordinary sizes, these reach negative, zero and extreme extents: 1e300 cubed overflows to
// infinity, while 1e-300 cubed underflows to zero.
const std::vector<Vessel> kVessels = {
    {10, 10, 10},
    {1, 1, 1},
    {2.5, 0.5, 1e-2},
    {-3, 4, 5},
    {-2, -2, -2},
    {0, 10, 10},
    {0, 0, 0},
    {-0.0, 1, 1},
    {1e-300, 1, 1},
    {1e-300, 1e-300, 1e-300},
    {1e300, 1e300, 1e300},
    {1e300, 1, 1},
    {1e300, 1e5, 1e5},      // sums near the least normal doubles
    {1e154, 1e154, 1e154},  // areas near the largest
    {1, 1e-303, 1e-2},      // a sum that overflows on the way
    {-1, 1e-303, 1e-2},     // and one that overflows below
    {1e9, 1e9, 1e9},
    {1e14, 2e14, 3e14},  // large enough that the first wall term counts
};

// A chunk need not be a whole number of blocks: the tests pair 48 with 5 and 800 with 33. Every
// chunk used here is a multiple of 8.
struct Layout {
  std::uint64_t block, chunk;
  bool generic = false;  // the code for any x86-64 where AVX2 code would run
};

// The model runs once for a count and covers all vessels, while the fast evaluation runs anew for
// each vessel, layout and number of threads. The 21 small counts alone make 21 * 18 * 3 * 3 = 3402
// fast runs.
void ExpectFastEqualsModel(const std::vector<std::int32_t> &counts,
                           const std::vector<Layout> &layouts,
                           const std::vector<unsigned> &threads) {
  for (const std::int32_t count : counts) {
    const std::vector<State> model = ModelRuns(count, kVessels);
    for (std::size_t i = 0; i < kVessels.size(); ++i) {
      for (const Layout &layout : layouts) {
        for (const unsigned n : threads) {
          SCOPED_TRACE(testing::Message()
                       << count << " particles in " << kVessels[i] << ", blocks of " << layout.block
                       << ", chunks of " << layout.chunk << (layout.generic ? ", generic" : "")
                       << ", " << n << " threads");
          ExpectSameState(
              FastRun(count, kVessels[i], n, layout.block, layout.chunk, layout.generic), model[i]);
        }
      }
    }
  }
}

TEST(FastEvaluation, SmallCountsEqualTheModel) {
  std::vector<std::int32_t> counts;
  for (std::int32_t count = 0; count <= 20; ++count) counts.push_back(count);
  // Zero particles and zero threads are valid input here and must give the model's state too.
  ExpectFastEqualsModel(counts, {{1, 8}, {5, 48}, {16384, 1 << 21}}, {0, 1, 3});
}

// Every boundary of blocks, lanes and chunks, and of the batches inside
// them, one particle either side.
TEST(FastEvaluation, BoundariesEqualTheModel) {
  std::vector<std::int32_t> counts;
  // The edges are 24, 256, 264, 512 and 808. For chunks of 512, for example, the counts 511 to 514
  // leave the chunk one short, exactly full, and one or two particles over.
  for (const std::int32_t edge : {8 * 3, 8 * 32, 8 * 33, 8 * 64, 8 * 100 + 8}) {
    for (const std::int32_t d : {-1, 0, 1, 2}) counts.push_back(edge + d);
  }
  ExpectFastEqualsModel(counts, {{3, 8 * 9}, {32, 8 * 64}, {33, 8 * 100}, {32, 8 * 64, true}},
                        {1, 2});
}

// Counts whose last particles share their position with the last one.
TEST(FastEvaluation, LastParticlesOnOnePositionEqualTheModel) {
  std::srand(1);
  std::vector<std::int32_t> counts;
  int previous = -1;
  int run = 0;
  for (std::int32_t i = 0; i < 200000 && counts.size() < 6; ++i) {
    int position = 0;
    for (int d = 0; d < 6; ++d) {
      // Every draw is taken, even the first three that are not used, to keep step with six draws
      // for a particle. The last three become digits in base 5: remainders 4, 0, 2 give 4 * 25 + 0
      // * 5 + 2 = 102.
      const int drawn = std::rand();
      if (d >= 3) position = position * 5 + drawn % 5;
    }
    run = position == previous ? run + 1 : 0;
    previous = position;
    // Particle i repeats the position of the one before it, so a count of i + 1 makes it the last
    // particle of the run.
    if (run >= 1 && i > 2) counts.push_back(i + 1);
  }
  ASSERT_GE(counts.size(), 3u);
  ExpectFastEqualsModel(counts, {{4, 16}, {16384, 1 << 21}}, {1});
}

TEST(FastEvaluation, LargerCountsEqualTheModel) {
  // hardware_concurrency may return 0 when the number is not known.
  const unsigned all = std::max(1u, std::thread::hardware_concurrency());
  ExpectFastEqualsModel({1000, 54321}, {{64, 1024}, {16384, 1 << 21}, {64, 1024, true}},
                        {1, 2, 3, all});
  // With chunks of 65536 a million particles fill 15 chunks and part of another; with 2^21 they
  // all fit in one.
  ExpectFastEqualsModel({1000000}, {{16384, 1 << 16}, {16384, 1 << 21}}, {2, all});
}

TEST(FastEvaluation, SumsMostBlocksAsIntegers) {
  ResetRunState();
  buffer = 1000000;
  Perfektgas N;
  fast::Evaluation run(Generator::kGlibc, 2);
  run.Layout(4096, 1 << 16);
  run.Ensemble(N);
  a = b = c = 10;
  run.Push();
  const fast::Evaluation::Counts counts = run.Blocks();
  // Equal results cannot show that the shortcut is in use, because replaying blocks gives the same
  // sums. This asks for more than nine blocks summed for each one replayed.
  EXPECT_GT(counts.summed, 9 * counts.replayed)
      << counts.summed << " summed, " << counts.replayed << " replayed";
  ResetRunState();
}

}  // namespace
