#include "engine/run.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "support/run_state.h"
#include "support/same_bits.h"
#include "support/single_of.h"

namespace {

std::vector<int> Values(int count) {
  std::vector<int> values;
  values.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) values.push_back(Draw());
  return values;
}

// The generator of the C library this test is linked with.
#if defined(_WIN32)
constexpr Generator kThisCLibrary = Generator::kMsvcrt;
#else
constexpr Generator kThisCLibrary = Generator::kGlibc;
#endif

TEST(Recognize, TellsTheCLibrarysRandAndStartsItAgain) {
  ResetRunState();
  std::srand(1);
  const std::vector<int> expected = Values(100);
  std::srand(1);
  EXPECT_EQ(Recognize(), kThisCLibrary);
  EXPECT_EQ(Draw, &std::rand);
  EXPECT_EQ(Values(100), expected);
}

// Regression: a sequence that is not the unseeded one must not be taken
// for it, and the model then sees every value rand() gives, the ones the
// recognizer took included.
TEST(Recognize, SendsAnyOtherSequenceToTheModelUnchanged) {
  ResetRunState();
  std::srand(2);
  const std::vector<int> expected = Values(200);
  std::srand(2);
  EXPECT_EQ(Recognize(), std::nullopt);
  EXPECT_NE(Draw, &std::rand);
  EXPECT_EQ(Values(200), expected);
  ResetRunState();
}

// A seed takes the place of srand(1) after recognition; for a sequence
// not recognized the model draws from srand(seed), with no replay.
TEST(Recognize, StartsTheSeedsSequenceWhateverTheGenerator) {
  for (const unsigned before : {1u, 2u}) {  // recognized, and not
    for (const std::uint32_t seed : {0u, 1u, 5u, 4294967295u}) {
      ResetRunState();
      std::srand(seed);
      const std::vector<int> expected = Values(100);
      std::srand(before);
      EXPECT_EQ(Recognize(seed).has_value(), before == 1) << before << ", " << seed;
      EXPECT_EQ(Draw, &std::rand) << before << ", " << seed;
      EXPECT_EQ(Values(100), expected) << before << ", " << seed;
    }
  }
  ResetRunState();
}

TEST(Recognize, LeavesADrawOfItsOwnAloneWhateverTheSeed) {
  ResetRunState();
  UseDraws({1, 2, 3});
  EXPECT_EQ(Recognize(7), std::nullopt);
  EXPECT_EQ(Draw, &Scripted);
  EXPECT_EQ(scripted, 0u);
  ResetRunState();
}

TEST(Recognize, LeavesADrawOfItsOwnAlone) {
  ResetRunState();
  UseDraws({1, 2, 3});
  EXPECT_EQ(Recognize(), std::nullopt);
  EXPECT_EQ(Draw, &Scripted);
  EXPECT_EQ(scripted, 0u);
  ResetRunState();
}

TEST(SingleRun, ChoosesTheFastEvaluationOnlyWhereItCanVouch) {
  // The fields in the order a case reads; the padding of a table of five
  // costs nothing.
  struct Case {  // NOLINT(clang-analyzer-optin.performance.Padding)
    const char *name;
    bool scripted;
    double dt;
    std::optional<std::uint32_t> seed;
    bool fast;
  };
  const Case cases[] = {
      {"the C library's rand", false, 0.01, std::nullopt, true},
      {"draws of a test's own", true, 0.01, std::nullopt, false},
      {"a time step the time line cannot follow", false, -0.01, std::nullopt, false},
      {"a seed", false, 0.01, 1u, true},
  };
  for (const Case &x : cases) {
    ResetRunState();
    std::srand(1);
    if (x.scripted) UseDraws(std::vector<int>(std::size_t{6} * 5, 1));
    Perfektgas none;
    DriveAfter(none, {}, [&](ModelState &state) { state.dt = x.dt; });
    SingleRun run(5, x.seed, Controls{});
    run.Ensemble();
    EXPECT_EQ(run.Fast(), x.fast) << x.name;
    run.Push({10, 10, 10});
  }
  ResetRunState();
}

// A generator named is the run's whatever Draw is; the model runs where
// asked, from the same generator.
TEST(SingleRun, TakesTheGeneratorNamedAndTheModelWhereAsked) {
  for (const bool model : {false, true}) {
    ResetRunState();
    UseDraws({});
    Controls controls;
    controls.generator = Generator::kMsvcrt;
    controls.model = model;
    {
      SingleRun run(5, 3u, controls);
      run.Ensemble();
      EXPECT_EQ(run.Fast(), !model);
      run.Push({10, 10, 10});
    }
    EXPECT_EQ(Draw, &Scripted);
    EXPECT_EQ(scripted, 0u);
  }
  ResetRunState();
}

// The study's runs from the start values, whatever ran before in the
// process: the recognized rand() through the fast evaluation.
// `n` additions of the time step to 0, in turn, as the steps take them.
double Steps(int n) {
  double time = 0;
  for (int i = 0; i < n; ++i) time = time + 0.01;
  return time;
}

double LengthOf(double x, double y, double z) { return std::sqrt((x * x + y * y) + z * z); }

// The run state after Hit of ensembles worked out by hand, through the
// model (a draw of a test's own), as every face reads it.
TEST(SingleRun, LeavesTheRunStateOfEnsemblesWorkedOutByHand) {
  // v1 = (2, 3, 4), r1 = (1, 1, 2); then (5, 6, 7) at (2, 1, 2); then
  // (8, 9, 10) at (1, 2, 2).
  const std::vector<int> one = {1, 2, 2, 0, 0, 0};
  std::vector<int> two = one;
  two.insert(two.end(), {4, 5, 5, 1, 0, 0});
  std::vector<int> three = two;
  three.insert(three.end(), {7, 8, 8, 0, 1, 0});
  // The last two on one spot, (3, 1, 2), two from the first.
  std::vector<int> on_one_spot = one;
  on_one_spot.insert(on_one_spot.end(), {4, 5, 5, 2, 0, 0, 7, 8, 8, 2, 0, 0});
  const double nan = std::nan("");
  struct Case {
    const char *what;
    std::vector<int> draws;
    fast::Vessel vessel;
    RunState expected;  // P1..P3 and P NaN: not worked out
  };
  const Case cases[] = {
      // No pair: dlr keeps its start value 0. ri = |(0.02, 0.03, 0.04)|,
      // below a tenth: P1 counts, each term v·(2·1·1)/0.02/100.
      {"one particle in 10 10 10",
       one,
       {10, 10, 10},
       {Steps(2), 0, LengthOf(2 * 0.01, 3 * 0.01, 4 * 0.01), std::sqrt(29.0), 2, 3, 4, 9, nan, 0,
        true}},
      // ri not below a hundredth: P1 stays 0, the others still add.
      {"one particle in 1 1 1",
       one,
       {1, 1, 1},
       {Steps(2), 0, LengthOf(2 * 0.01, 3 * 0.01, 4 * 0.01), std::sqrt(29.0), 0, 300, 400, 700, nan,
        0, false}},
      // The one pair's positions differ by (1, 0, 0); the last particle
      // keeps its draw (5, 6, 7) and flies for two steps. P2 is 10 and P3
      // the double of 37/3; their sum rounds once more, an ulp above the
      // double of 67/3.
      {"two particles in 10 10 10",
       two,
       {10, 10, 10},
       {Steps(4), 1, LengthOf(5 * Steps(2), 6 * Steps(2), 7 * Steps(2)), std::sqrt(110.0), 0, 10,
        37.0 / 3, 10 + 37.0 / 3, nan, 0, false}},
      // pow(2, 1.5)·√110 / (√2·4) is about 5.24.
      {"two particles in 1 1 1",
       two,
       {1, 1, 1},
       {Steps(4), 1, LengthOf(5 * Steps(2), 6 * Steps(2), 7 * Steps(2)), std::sqrt(110.0), 0, nan,
        nan, nan, nan, 5, false}},
      // The last pair, (1, 2), has the displacement (-1, 1, 0).
      {"three particles in 10 10 10",
       three,
       {10, 10, 10},
       {Steps(6), std::sqrt(2.0), LengthOf(8 * Steps(3), 9 * Steps(3), 10 * Steps(3)),
        std::sqrt(245.0), 0, nan, nan, nan, nan, 0, false}},
      // The last pair, (1, 2), has no direction: dlr is that of (0, 2).
      {"three particles, the last two on one spot",
       on_one_spot,
       {10, 10, 10},
       {Steps(6), 2, LengthOf(8 * Steps(3), 9 * Steps(3), 10 * Steps(3)), std::sqrt(245.0), 0, nan,
        nan, nan, nan, 0, false}},
  };
  for (const Case &x : cases) {
    SCOPED_TRACE(x.what);
    ResetRunState();
    UseDraws(x.draws);
    RunState state;
    {
      SingleRun run(static_cast<std::int32_t>(x.draws.size() / 6), std::nullopt, Controls{});
      const fast::Ensembled after = run.Ensemble();
      EXPECT_FALSE(run.Fast());
      state = fast::StateOf(after, run.Push(x.vessel), x.vessel);
    }
    const RunState &e = x.expected;
    EXPECT_SAME(state.t, e.t);
    EXPECT_SAME(state.dlr, e.dlr);
    EXPECT_SAME(state.ri, e.ri);
    EXPECT_SAME(state.v, e.v);
    for (const auto &[got, want] : {std::pair{state.P1, e.P1}, std::pair{state.P2, e.P2},
                                    std::pair{state.P3, e.P3}, std::pair{state.P, e.P}}) {
      if (!std::isnan(want)) {
        EXPECT_SAME(got, want);
      }
    }
    EXPECT_EQ(state.nn, e.nn);
    EXPECT_EQ(state.guard, e.guard);
  }
  ResetRunState();
}

TEST(EvaluateGases, EveryRowIsItsSingleRun) {
  std::vector<GasInVessels> runs;
  for (const std::int32_t count : {3, 0, 5000}) {
    runs.push_back({count, std::nullopt, kVessels});
    runs.push_back({count, 4u, kVessels});
  }
  // Something left in the run state by an earlier run.
  Perfektgas none;
  DriveAfter(none, {}, [](ModelState &state) {
    state.t = 99;
    state.P1 = 5;
  });
  std::size_t rows = 0;
  EvaluateGases(runs, Controls{}, [&](std::size_t index, fast::Outcome &outcome) {
    ASSERT_EQ(index, rows++);
    ASSERT_EQ(outcome.pushed.size(), kVessels.size());
    for (std::size_t w = 0; w < kVessels.size(); ++w) {
      SCOPED_TRACE(testing::Message() << "run " << index << ", vessel " << w);
      ExpectSame(outcome.ensembled, outcome.pushed[w],
                 SingleOf(runs[index].seed.value_or(1), runs[index].count, kVessels[w]));
    }
  });
  EXPECT_EQ(rows, runs.size());
  EXPECT_EQ(t, 0.0);
  EXPECT_EQ(Draw, &std::rand);
}

// A rand() the fast evaluation does not reproduce: every run by the model,
// in turn, from the start values.
int Fixed() { return 12345; }

TEST(EvaluateGases, AnotherRandGoesThroughTheModel) {
  // Every draw 12345: speeds 6, 6, 7 and the position 1, 1, 2 for every
  // particle, so that all particles sit on one spot and exchange nothing.
  ResetRunState();
  Perfektgas none;
  DriveAfter(none, {}, [](ModelState &state) { state.Draw = Fixed; });
  const std::vector<GasInVessels> runs = {{4, 1u, {{1, 1, 1}, {2, 2, 2}}}, {6, 2u, {{1, 1, 1}}}};
  std::vector<fast::Outcome> outcomes;
  EvaluateGases(runs, Controls{},
                [&](std::size_t, fast::Outcome &outcome) { outcomes.push_back(outcome); });
  EXPECT_EQ(Draw, &Fixed);
  ASSERT_EQ(outcomes.size(), 2u);
  for (const fast::Outcome &outcome : outcomes) {
    EXPECT_SAME(outcome.ensembled.v, std::sqrt(6.0 * 6 + 6 * 6 + 7 * 7));
    EXPECT_EQ(outcome.ensembled.e, (Vektor{0, 0, 0}));
  }
  // Four particles: t after the ensemble is 4 steps of 0.01, one step more
  // for each particle of Push.
  double time = 0;
  for (int i = 0; i < 8; ++i) time += 0.01;
  EXPECT_SAME(outcomes[0].pushed[1].t, time);
  EXPECT_SAME(outcomes[0].pushed[0].t, time);
  ResetRunState();
}

}  // namespace
