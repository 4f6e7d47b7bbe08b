#include "fast/timeline.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <utility>

#include "support/same_bits.h"

namespace {

TEST(TimeLine, EveryValueEqualsTheAdditions) {
  struct Case {
    double start, dt;
    std::uint64_t additions;
  };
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
      if (BitsOf(line.At(s)) != BitsOf(t) && wrong++ < 5) {
        ADD_FAILURE() << x.start << " + " << x.dt << " after " << s << ": " << line.At(s)
                      << " instead of " << t;
      }
      t = t + x.dt;
    }
  }
}

TEST(TimeLine, FewPiecesForTheProgramsStep) {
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

}  // namespace
