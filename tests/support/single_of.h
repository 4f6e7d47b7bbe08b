// Test helper: one gas's single run in one vessel, whole, as the program
// did it before it ran studies, and the comparison of a study's results
// with it, bit for bit.
#ifndef PERFEKTGAS_TESTS_SINGLE_OF_H
#define PERFEKTGAS_TESTS_SINGLE_OF_H

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fast/fast.h"
#include "fast/jobs.h"
#include "model/perfektgas.h"
#include "support/run_state.h"
#include "support/same_bits.h"

// The generator of the C library the tests are linked with.
#ifdef _WIN32
inline constexpr Generator kNative = Generator::kMsvcrt;
#else
inline constexpr Generator kNative = Generator::kGlibc;
#endif

// One vessel's single run, whole: what the report and a later run read.
struct Single {
  Vektor dr, e;
  double dlr, v, ri, t, P1, P2, P3, P, T;
  std::int32_t nn;
};

inline void ExpectSame(const fast::Ensembled &ensembled, const fast::Pushed &pushed,
                       const Single &single) {
  EXPECT_EQ(ensembled.dr, single.dr);
  EXPECT_EQ(ensembled.e, single.e);
  EXPECT_SAME(ensembled.dlr, single.dlr);
  EXPECT_SAME(ensembled.v, single.v);
  EXPECT_SAME(ensembled.ri, single.ri);
  EXPECT_SAME(pushed.t, single.t);
  EXPECT_SAME(pushed.P1, single.P1);
  EXPECT_SAME(pushed.P2, single.P2);
  EXPECT_SAME(pushed.P3, single.P3);
  EXPECT_SAME(pushed.P, single.P);
  EXPECT_SAME(pushed.T, single.T);
  EXPECT_EQ(pushed.nn, single.nn);
}

// The single run of a gas in one vessel as the program does it: by the
// model for counts it holds quickly, by the fast evaluation (which its own
// tests hold against the model) otherwise; from the start values, and back
// to them.
inline Single SingleOf(std::uint32_t seed, std::int32_t count, const fast::Vessel &vessel) {
  ResetRunState();
  if (count > 20000) {
    fast::Gas gas(kNative, seed, count, fast::StartOf(Perfektgas{}), 2);
    const fast::Ensembled after = gas.Ensemble();
    fast::Pushed x{};
    gas.Push(&vessel, 1, &x);
    return {after.dr, after.e, after.dlr, after.v, after.ri, x.t, x.P1, x.P2, x.P3, x.P, x.T, x.nn};
  }
  std::srand(seed);
  ModelState start;
  start.buffer = count;
  Perfektgas N;
  ModelState x = Drive(N, start, kEnsemble);
  x.a = vessel.a;
  x.b = vessel.b;
  x.c = vessel.c;
  x = Drive(N, x, kVessel);
  Drive(N, x, {&Perfektgas::DEL});
  ResetRunState();
  return {x.dr, x.e, x.dlr, x.v, x.ri, x.t, x.P1, x.P2, x.P3, x.P, x.T, x.nn};
}

inline const std::vector<fast::Vessel> kVessels = {
    {10, 10, 10}, {1e14, 2e14, 3e14}, {0, 10, 10}, {-3, 4, 5}, {1e-300, 1, 1}};

#endif
