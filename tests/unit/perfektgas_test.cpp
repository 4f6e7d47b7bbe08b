#include "model/perfektgas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <new>
#include <optional>
#include <random>
#include <type_traits>

#include "rules/progress.h"
#include "support/reference.h"
#include "support/run_state.h"

namespace {

class GasTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetRunState(); }
  void TearDown() override {
    Drive(N, StateNow(N), {&Perfektgas::DEL});
    ResetRunState();
  }

  // A new ensemble and run state, for the next case of a table. The
  // reference N goes on naming the ensemble that emplace makes in the
  // storage of the old one.
  void Restart() {
    TearDown();
    ensemble.emplace();
  }

  // Draws the ensemble from `draws` and runs it up to the vessel question.
  void RunEnsemble(std::vector<int> draws) {
    const auto count = static_cast<std::int32_t>(draws.size() / 6);
    UseDraws(std::move(draws));
    DriveAfter(N, kEnsemble, [&](ModelState &state) { state.buffer = count; });
    EXPECT_EQ(scripted, script.size()) << "draws left unused";
  }

  void Vessel(double extent) {
    DriveAfter(N, kVessel, [&](ModelState &state) { state.a = state.b = state.c = extent; });
  }

  std::optional<Perfektgas> ensemble{std::in_place};
  Perfektgas &N = *ensemble;
};

const std::vector<int> kOne{1, 2, 2, 0, 0, 0};
const std::vector<int> kTwo{1, 2, 2, 0, 0, 0, 4, 5, 5, 1, 0, 0};
const std::vector<int> kThree{1, 2, 2, 0, 0, 0, 4, 5, 5, 1, 0, 0, 7, 8, 8, 0, 1, 0};

// The run state as a run starts from it: at rest, with the time step,
// the mass and the C library's rand().
void ExpectStartValues() {
  EXPECT_EQ(buffer, 0);
  EXPECT_EQ(dt, 0.01);
  EXPECT_EQ(m, 1.0);
  for (const double x : {t, dlr, ri, a, b, c, v, P1, P2, P3, P, T}) EXPECT_EQ(x, 0);
  EXPECT_EQ(nn, 0);
  EXPECT_EQ(Draw, &std::rand);
}

// 128-bit whole numbers, for the exact checks of the powers of ten below.
using Wide = __uint128_t;

// The literals that k and Na are built of are the doubles nearest 10^-23
// and 10^23, whoever compiles them, and the constants are the mantissas
// times them, rounded once: the values GCC has always folded
// 1.38 * pow(10, -23) and 6.02 * pow(10, 23) to (glibc's pow(10, 23) at run
// time gives the double above, 0x1.52d02c7e14af7p+76).
TEST(GasState, StartsWithConstantsSetAndEverythingElseAtRest) {
  // 10^23 lies halfway between 0x1.52d02c7e14af6p+76 and ...af7p+76, whose
  // ulp is 2^24: 10^23 - 99999999999999991611392 = 2^23. The even one wins.
  const double ten_to_23 = 0x1.52d02c7e14af6p+76;
  EXPECT_EQ(static_cast<Wide>(ten_to_23), static_cast<Wide>(99999999999999991611392.0));
  EXPECT_EQ(Wide{100000000000} * 1000000000000 - static_cast<Wide>(ten_to_23), Wide{1} << 23);
  EXPECT_EQ(1e23, ten_to_23);
  // 10^-23 against M * 2^-129, M = 6805647338418769 (0x1.82db34012b251p-77):
  // |M * 2^-129 - 10^-23| < 2^-130 is, times 2^129 * 10^23 / 2^22,
  // |2 * M * 5^23 - 2^107| < 5^23.
  const double ten_to_minus_23 = 0x1.82db34012b251p-77;
  const Wide mantissa = 6805647338418769;
  EXPECT_EQ(ten_to_minus_23, std::ldexp(static_cast<double>(mantissa), -129));
  const Wide five_to_23 = 11920928955078125;
  const Wide twice = 2 * mantissa * five_to_23;
  const Wide power = Wide{1} << 107;
  EXPECT_LT(twice > power ? twice - power : power - twice, five_to_23);
  EXPECT_EQ(1e-23, ten_to_minus_23);
  EXPECT_EQ(k, 1.38 * ten_to_minus_23);
  EXPECT_EQ(Na, 6.02 * ten_to_23);
  EXPECT_EQ(k, 0x1.0aee4a487c7d6p-76);
  EXPECT_EQ(Na, 0x1.fde9f10a8d360p+78);
  ExpectStartValues();
  const Perfektgas fresh;
  EXPECT_EQ(fresh.e, (Vektor{0, 0, 0}));
}

// Regression: the arrays had no starting value, and DEL on an ensemble
// whose run failed before Print freed whatever the pointers held.
TEST(GasState, NeedsFourArraysOfThreeDoublesPerParticle) {
  EXPECT_EQ(MemoryNeeded(-1), 0u);
  EXPECT_EQ(MemoryNeeded(0), 0u);
  EXPECT_EQ(MemoryNeeded(1), 96u);
  EXPECT_EQ(MemoryNeeded(2147483647), 206158430112u);
}

TEST(GasState, ReleasingWithoutStorageIsSafe) {
  Perfektgas never;
  Drive(never, ModelState{}, {&Perfektgas::DEL});
  ModelState negative;
  negative.buffer = -5;
  Perfektgas refused;
  EXPECT_THROW(Drive(refused, negative, {&Perfektgas::Print}), std::bad_alloc);
  Drive(refused, negative, {&Perfektgas::DEL});
  EXPECT_TRUE(Inspect::Released(refused));
  ResetRunState();
}

// One owner per array: a copy would release them a second time.
static_assert(!std::is_copy_constructible_v<Perfektgas>);
static_assert(!std::is_copy_assignable_v<Perfektgas>);

TEST_F(GasTest, ReleasingTwiceReleasesOnce) {
  RunEnsemble(kTwo);
  EXPECT_FALSE(Inspect::Released(N));
  Drive(N, StateNow(N), {&Perfektgas::DEL});
  EXPECT_TRUE(Inspect::Released(N));
  // A second release would fault, or show under the sanitizers.
  Drive(N, StateNow(N), {&Perfektgas::DEL});
  EXPECT_TRUE(Inspect::Released(N));
}

TEST(GasState, ResetPutsBackTheStartValues) {
  ModelState away;
  away.buffer = 7;
  away.t = away.dt = away.m = away.dlr = away.ri = away.a = away.b = away.c = away.v = away.P1 =
      away.P2 = away.P3 = away.P = away.T = 3;
  away.nn = 4;
  away.Draw = nullptr;
  away.Progress = [](const char *, std::int32_t) {};
  Perfektgas none;
  Drive(none, away);
  ASSERT_EQ(buffer, 7);
  ResetRunState();
  ExpectStartValues();
  EXPECT_EQ(Progress, nullptr);
}

TEST_F(GasTest, DrawReducesSixCallsPerParticleInOrder) {
  RunEnsemble({9, 19, 29, 4, 9, 14, 10, 0, 1, 5, 6, 7});
  EXPECT_EQ(Inspect::V1(N), (std::vector<Vektor>{{10, 10, 11}, {1, 1, 3}}));
  EXPECT_EQ(Inspect::R1(N), (std::vector<Vektor>{{5, 5, 6}, {1, 2, 4}}));
}

TEST_F(GasTest, OneParticleWithinTheWallGuard) {
  RunEnsemble(kOne);
  EXPECT_EQ(Inspect::V2(N), (std::vector<Vektor>{{2, 3, 4}}));
  EXPECT_EQ(v, std::sqrt(29.0));
  EXPECT_EQ(t, 0.01);
  EXPECT_EQ(Inspect::R2(N), (std::vector<Vektor>{{2 * 0.01, 3 * 0.01, 4 * 0.01}}));
  EXPECT_EQ(ri, std::sqrt((0.02 * 0.02 + 0.03 * 0.03) + 0.04 * 0.04));
  Vessel(10);
  EXPECT_EQ(t, 0.02);
  EXPECT_EQ(P1, 2);
  EXPECT_EQ(P2, 3);
  EXPECT_EQ(P3, 4);
  EXPECT_EQ(P, 9);
  EXPECT_EQ(T, 9 * 1000 / (Na * k));
  EXPECT_EQ(nn, 0);
}

TEST_F(GasTest, WallGuardFailingDropsOnlyTheFirstAxisTerm) {
  RunEnsemble(kOne);
  Vessel(1);
  EXPECT_EQ(P1, 0);
  EXPECT_EQ(P2, 300);
  EXPECT_EQ(P3, 400);
  EXPECT_EQ(P, 700);
}

TEST_F(GasTest, TwoParticlesExchangeAlongTheirDirection) {
  RunEnsemble(kTwo);
  EXPECT_EQ(N.dr, (Vektor{1, 0, 0}));
  EXPECT_EQ(N.e, (Vektor{1, 0, 0}));
  EXPECT_EQ(dlr, 1);
  // The pair wrote (2, 6, 7) for particle 1; its own row put back v1[1].
  EXPECT_EQ(Inspect::V2(N), (std::vector<Vektor>{{5, 3, 4}, {5, 6, 7}}));
  EXPECT_EQ(v, std::sqrt(110.0));
  EXPECT_EQ(t, 0.02);
  Vessel(10);
  EXPECT_EQ(t, 0.04);
  EXPECT_EQ(P1, 0) << "0.1 is not greater than ri";
  EXPECT_DOUBLE_EQ(P2, 10);
  EXPECT_DOUBLE_EQ(P3, 37.0 / 3);
  EXPECT_DOUBLE_EQ(P, 67.0 / 3);
}

TEST_F(GasTest, TwoParticlesStrokeCountTruncates) {
  RunEnsemble(kTwo);
  Vessel(1);
  EXPECT_EQ(nn, 5);  // 2^1.5 * sqrt(110) / (4 sqrt(2)) = 5.24...
}

TEST_F(GasTest, ThreeParticlesKeepWhatTheirLastPairWrote) {
  RunEnsemble(kThree);
  const std::vector<Vektor> v2 = Inspect::V2(N);
  // Pair (0, 2) has e = (0, 1, 0): particle 0 takes over y = 9, not the x
  // that pair (0, 1) handed it.
  EXPECT_EQ(v2[0], (Vektor{2, 9, 4}));
  // Pair (1, 2) has e = (-1/sqrt 2, 1/sqrt 2, 0): half of each axis moves.
  EXPECT_DOUBLE_EQ(v2[1].x, 6.5);
  EXPECT_DOUBLE_EQ(v2[1].y, 7.5);
  EXPECT_EQ(v2[1].z, 7);
  EXPECT_EQ(v2[2], (Vektor{8, 9, 10}));
  EXPECT_EQ(N.e, (Vektor{-1 / std::sqrt(2.0), 1 / std::sqrt(2.0), 0}));
  EXPECT_EQ(dlr, std::sqrt(2.0));
  EXPECT_EQ(v, std::sqrt(245.0));
}

TEST_F(GasTest, CoincidingPairBorrowsTheDirectionOfThePairBefore) {
  // Particles 1 and 2 share (2, 1, 2); the pair (0, 2) before them had
  // e = (1, 0, 0) and dlr = 1, which the pair (1, 2) uses.
  RunEnsemble({1, 2, 2, 0, 0, 0, 4, 5, 5, 1, 0, 0, 7, 8, 8, 1, 0, 0});
  EXPECT_EQ(N.dr, (Vektor{0, 0, 0}));
  EXPECT_EQ(N.e, (Vektor{1, 0, 0}));
  EXPECT_EQ(dlr, 1);
  EXPECT_EQ(Inspect::V2(N), (std::vector<Vektor>{{8, 3, 4}, {8, 6, 7}, {8, 9, 10}}));
}

TEST_F(GasTest, CoincidingBeforeAnyDirectionExchangesNothing) {
  RunEnsemble({1, 2, 2, 3, 3, 3, 4, 5, 5, 3, 3, 3, 7, 8, 8, 3, 3, 3});
  EXPECT_EQ(N.e, (Vektor{0, 0, 0}));
  EXPECT_EQ(dlr, 0);
  EXPECT_EQ(Inspect::V2(N), Inspect::V1(N));
}

TEST_F(GasTest, NoParticlesDrawNothingAndGiveNoTemperature) {
  RunEnsemble({});
  Vessel(1);
  EXPECT_EQ(t, 0);
  EXPECT_EQ(P, 0);
  EXPECT_TRUE(std::isnan(T)) << T;
  EXPECT_EQ(nn, 0);
}

// Regression: converting the stroke quotient of a zero or tiny vessel to an
// int is undefined, and on x86 printed -2147483648.
TEST_F(GasTest, StrokeCountSaturatesAndIsZeroForNaN) {
  struct Case {
    std::vector<int> draws;
    double a, b, c;
    std::int32_t nn;
  };
  const Case cases[] = {
      {{}, 0, 1, 1, 0},                 // 0 / 0
      {kOne, 0, 1, 1, INT32_MAX},       // +inf
      {kOne, -0.0, 1, 1, INT32_MIN},    // -inf
      {kOne, 1e-10, 1, 1, INT32_MAX},   // finite, above the range
      {kOne, -1e-10, 1, 1, INT32_MIN},  // finite, below the range
      {kOne, 1e-3, 1e-3, 1e-4, INT32_MAX},
  };
  for (const Case &x : cases) {
    Restart();
    RunEnsemble(x.draws);
    DriveAfter(N, {&Perfektgas::Hit}, [&](ModelState &state) {
      state.a = x.a;
      state.b = x.b;
      state.c = x.c;
    });
    EXPECT_EQ(nn, x.nn) << x.draws.size() << " particles in " << x.a << " " << x.b << " " << x.c;
  }
}

// Draws that put the ensemble on a grid of `cells` positions per axis,
// with velocities from the whole range.
std::vector<int> GridDraws(std::int32_t count, int cells, std::mt19937 &random) {
  std::uniform_int_distribution<int> any(0, 1 << 30);
  std::uniform_int_distribution<int> cell(0, cells - 1);
  std::vector<int> draws;
  for (std::int32_t i = 0; i < count; ++i) {
    for (int axis = 0; axis < 3; ++axis) draws.push_back(any(random));
    for (int axis = 0; axis < 3; ++axis) draws.push_back(cell(random));
  }
  return draws;
}

// The linear pass against the pass over all pairs, bit for bit, on
// ensembles with every degree of coincidence.
TEST_F(GasTest, CollisionPassEqualsThePassOverAllPairs) {
  std::mt19937 random(2026);
  std::vector<std::vector<int>> ensembles;
  for (const std::int32_t count : {0, 1, 2, 3, 4, 5, 8, 13, 50, 200, 400}) {
    for (const int cells : {1, 2, 3, 5}) ensembles.push_back(GridDraws(count, cells, random));
  }
  // Distinct positions, except that the last particle sits on particle
  // `twin`'s: one row alone borrows its direction.
  for (const std::size_t twin : {0, 1, 60, 123}) {
    std::vector<int> draws = GridDraws(125, 5, random);
    for (std::size_t i = 0; i < 124; ++i) {
      draws[6 * i + 3] = static_cast<int>(i % 5);
      draws[6 * i + 4] = static_cast<int>(i / 5 % 5);
      draws[6 * i + 5] = static_cast<int>(i / 25);
    }
    for (int axis = 3; axis < 6; ++axis) draws[6 * 124 + axis] = draws[6 * twin + axis];
    ensembles.push_back(draws);
  }
  // Everything on one point but particle `odd`.
  for (const std::size_t odd : {0, 1, 30, 58, 59}) {
    std::vector<int> draws = GridDraws(60, 1, random);
    draws[6 * odd + 3] = 4;
    ensembles.push_back(draws);
  }

  for (const std::vector<int> &draws : ensembles) {
    Restart();
    RunEnsemble(draws);
    const reference::Pass expected = reference::AllPairs(Inspect::V1(N), Inspect::R1(N));
    SCOPED_TRACE(testing::Message() << buffer << " particles");
    EXPECT_EQ(Inspect::V2(N), expected.v2);
    EXPECT_EQ(N.dr, expected.dr);
    EXPECT_EQ(N.e, expected.e);
    EXPECT_EQ(dlr, expected.dlr);
    EXPECT_EQ(v, expected.v);
  }
}

TEST_F(GasTest, WholeRunEqualsTheReferenceRun) {
  for (const std::int32_t count : {1, 2, 7, 300}) {
    for (const double extent : {10.0, 1.0, 1e3, 2.5}) {
      Restart();
      std::srand(1);
      DriveAfter(N, kEnsemble, [&](ModelState &state) { state.buffer = count; });
      Vessel(extent);
      std::srand(1);
      const reference::Report expected = reference::Run(count, extent, extent, extent, std::rand);
      EXPECT_EQ(P, expected.P) << count << " in " << extent;
      EXPECT_EQ(T, expected.T) << count << " in " << extent;
      EXPECT_EQ(nn, expected.nn) << count << " in " << extent;
    }
  }
}

TEST_F(GasTest, ProgressReportsEveryChunkOfEachStep) {
  static std::vector<std::pair<std::string, std::int32_t>> calls;
  calls.clear();
  // Print reports nothing: told only from RVK on.
  DriveAfter(N, kEnsemble, [](ModelState &state) {
    state.buffer = 100000;
    state.Progress = [](const char *step, std::int32_t done) { calls.emplace_back(step, done); };
  });
  using Call = std::pair<std::string, std::int32_t>;
  EXPECT_EQ(calls, (std::vector<Call>{{"Drawing", 65536},
                                      {"Drawing", 100000},
                                      {"Colliding", 65536},
                                      {"Colliding", 99999},
                                      {"Moving", 65536},
                                      {"Moving", 100000}}));
}

}  // namespace
