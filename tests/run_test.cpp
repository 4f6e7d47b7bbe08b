/*
 * Checks how a run recognizes the source of its random numbers and when it picks the fast
 * evaluation. Both depend on globals, namely Draw, dt, buffer and the extents, and on the state of
 * rand(), so the tests call ResetRunState and seed rand() themselves.
 */
#include "run.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "run_state.h"

namespace {

std::vector<int> Values(int count) {
  std::vector<int> values;
  for (int i = 0; i < count; ++i) values.push_back(Draw());
  return values;
}

TEST(Recognize, TellsTheCLibrarysRandAndStartsItAgain) {
  ResetRunState();
  std::srand(1);
  const std::vector<int> expected = Values(100);
  // The expected values used up the sequence, so it is started again. Recognize must do the same
  // after its own draws, or the last comparison would be shifted.
  std::srand(1);
  EXPECT_EQ(Recognize(), Generator::kGlibc);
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
  // Draw must be replaced here, because the values already taken from rand() have to be handed out
  // again before new ones.
  EXPECT_NE(Draw, &std::rand);
  EXPECT_EQ(Values(200), expected);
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

TEST(Run, ChoosesTheFastEvaluationOnlyWhereItCanVouch) {
  struct Case {
    const char *name;
    bool scripted;
    double dt;
    bool fast;
  };
  const Case cases[] = {
      {"the C library's rand", false, 0.01, true},
      {"draws of a test's own", true, 0.01, false},
      {"a time step the time line cannot follow", false, -0.01, false},
  };
  for (const Case &x : cases) {
    ResetRunState();
    std::srand(1);
    // Five particles with six draws each.
    if (x.scripted) UseDraws(std::vector<int>(6 * 5, 1));
    dt = x.dt;
    buffer = 5;
    Perfektgas N;
    ::Run run(N);
    run.Ensemble();
    EXPECT_EQ(run.Fast(), x.fast) << x.name;
    // The extents are set only after Ensemble and the check of Fast, so the choice cannot depend
    // on them.
    a = b = c = 10;
    run.Push();
    run.Release();
  }
  ResetRunState();
}

}  // namespace
