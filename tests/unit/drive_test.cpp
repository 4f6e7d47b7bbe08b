#include "engine/drive.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "rules/progress.h"
#include "support/run_state.h"
#include "support/same_bits.h"

namespace {

int Seven() { return 7; }
void Quiet(const char * /*step*/, std::int32_t /*done*/) {}

// Every variable of the run state with a value of its own, none a start
// value, and -0.0 where a sign could be lost.
ModelState Distinct() {
  ModelState s;
  s.buffer = 3;
  s.t = 1.5;
  s.dt = 0.25;
  s.m = 2.0;
  s.dlr = 3.5;
  s.ri = -0.0;
  s.a = 5.5;
  s.b = 6.5;
  s.c = 7.5;
  s.v = 8.5;
  s.P1 = 9.5;
  s.P2 = 10.5;
  s.P3 = 11.5;
  s.P = 12.5;
  s.T = 13.5;
  s.nn = -14;
  s.dr = {15, 16, 17};
  s.e = {18, 19, 20};
  s.Draw = Seven;
  s.Progress = Quiet;
  return s;
}

void ExpectSame(const ModelState &got, const ModelState &want) {
  EXPECT_EQ(got.buffer, want.buffer);
  for (const auto &[x, y] : {std::pair{got.t, want.t},
                             {got.dt, want.dt},
                             {got.m, want.m},
                             {got.dlr, want.dlr},
                             {got.ri, want.ri},
                             {got.a, want.a},
                             {got.b, want.b},
                             {got.c, want.c},
                             {got.v, want.v},
                             {got.P1, want.P1},
                             {got.P2, want.P2},
                             {got.P3, want.P3},
                             {got.P, want.P},
                             {got.T, want.T}}) {
    EXPECT_SAME(x, y);
  }
  EXPECT_EQ(got.nn, want.nn);
  EXPECT_EQ(got.dr, want.dr);
  EXPECT_EQ(got.e, want.e);
  EXPECT_EQ(got.Draw, want.Draw);
  EXPECT_EQ(got.Progress, want.Progress);
}

// The defaults are the start values: a run state built from them starts
// where ResetRunState puts the process.
TEST(Drive, StartsFromTheStartValuesByDefault) {
  ResetRunState();
  ExpectSame(StateNow(Perfektgas{}), ModelState{});
}

// Each variable is set, read under the model's own name, and N's dr and e
// with them; the state given back is the one set.
TEST(Drive, SetsEveryVariableOfTheRunState) {
  const ModelState s = Distinct();
  Perfektgas N;
  const ModelState back = Drive(N, s);
  ExpectSame(back, s);
  EXPECT_EQ(buffer, 3);
  EXPECT_SAME(t, 1.5);
  EXPECT_SAME(dt, 0.25);
  EXPECT_SAME(m, 2.0);
  EXPECT_SAME(dlr, 3.5);
  EXPECT_SAME(ri, -0.0);
  EXPECT_SAME(a, 5.5);
  EXPECT_SAME(b, 6.5);
  EXPECT_SAME(c, 7.5);
  EXPECT_SAME(v, 8.5);
  EXPECT_SAME(P1, 9.5);
  EXPECT_SAME(P2, 10.5);
  EXPECT_SAME(P3, 11.5);
  EXPECT_SAME(P, 12.5);
  EXPECT_SAME(T, 13.5);
  EXPECT_EQ(nn, -14);
  EXPECT_EQ(N.dr, (Vektor{15, 16, 17}));
  EXPECT_EQ(N.e, (Vektor{18, 19, 20}));
  EXPECT_EQ(Draw, &Seven);
  EXPECT_EQ(Progress, &Quiet);
  ResetRunState();
}

// The operations run in the order given, each on what the one before left:
// Temp after Push takes Push's pressure, before it the one it was given.
// One particle of v1 (2, 3, 4) in 10 10 10 has P = 9 (see perfektgas_test).
TEST(Drive, RunsTheOperationsInTheOrderGiven) {
  struct Case {
    std::initializer_list<Operation> after_ensemble;
    double T;
  };
  const Case cases[] = {
      {{&Perfektgas::Push, &Perfektgas::Temp}, 9 * 1000 / (Na * k)},
      {{&Perfektgas::Temp, &Perfektgas::Push}, 0},
  };
  for (const Case &x : cases) {
    ResetRunState();
    UseDraws({1, 2, 2, 0, 0, 0});
    Perfektgas N;
    ModelState s = DriveAfter(N, kEnsemble, [](ModelState &state) { state.buffer = 1; });
    s.a = s.b = s.c = 10;
    s = Drive(N, s, x.after_ensemble);
    EXPECT_EQ(s.P, 9);
    EXPECT_EQ(s.T, x.T);
    EXPECT_EQ(T, x.T);
    Drive(N, s, {&Perfektgas::DEL});
  }
  ResetRunState();
}

// An operation's exception goes on to the caller, the run state as that
// operation left it and the operations after it not run; meanwhile no
// other thread could take the run state's lock.
TEST(Drive, ThrowsOnWhatAnOperationThrowsAndHoldsTheLock) {
  ResetRunState();
  static bool taken_by_another = true;
  ModelState s;
  s.buffer = 100000;
  s.t = 4.0;
  s.Progress = [](const char *, std::int32_t) {
    std::thread([] {
      std::unique_lock<std::recursive_mutex> lock(RunStateLock(), std::try_to_lock);
      taken_by_another = lock.owns_lock();
    }).join();
    throw 7;
  };
  Perfektgas N;
  EXPECT_THROW(Drive(N, s, kEnsemble), int);
  EXPECT_FALSE(taken_by_another);
  EXPECT_EQ(buffer, 100000);
  EXPECT_SAME(t, 4.0) << "RNK ran";
  EXPECT_FALSE(Inspect::Released(N));
  s.Progress = nullptr;
  Drive(N, s, {&Perfektgas::DEL});
  EXPECT_TRUE(Inspect::Released(N));
  ModelState refused;
  refused.buffer = -1;
  EXPECT_THROW(Drive(N, refused, {&Perfektgas::Print, &Perfektgas::RVK}), std::bad_alloc);
  EXPECT_TRUE(Inspect::Released(N));
  ResetRunState();
}

}  // namespace
