#include "fast/fast.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "fast/vectors.h"
#include "platform/compiler.h"
#include "platform/cpu_features.h"
#include "support/run_state.h"
#include "support/same_bits.h"

namespace {

// Where the draws come from: a generator and the seed given to srand().
struct Source {
  Generator generator;
  std::uint32_t seed;
};

std::ostream &operator<<(std::ostream &os, const Source &x) {
  return os << (x.generator == Generator::kGlibc ? "glibc" : "Windows") << " seed " << x.seed;
}

// The C library's own rand() is the real thing; the other platform's is
// its reproduction, which the generator's tests hold against that rand().
#ifdef _WIN32
constexpr Generator kNative = Generator::kMsvcrt;
constexpr Generator kOther = Generator::kGlibc;
#else
constexpr Generator kNative = Generator::kGlibc;
constexpr Generator kOther = Generator::kMsvcrt;
#endif

std::optional<Stream> other_rand;
int OtherRand() { return other_rand->Next(); }

// The model's draws from the start of the source's sequence.
int (*DrawsOf(const Source &source))() {
  if (source.generator == kNative) {
    std::srand(source.seed);
    return std::rand;
  }
  other_rand.emplace(source.generator, 0, source.seed);
  return OtherRand;
}

const Source kUnseeded{kNative, 1};

// Both generators at seeds from either end of the range and between:
// glibc takes 0 as 1, the Windows runtime 2^31 as 0; 2^32 - 1 is the last.
std::vector<Source> Seeded() {
  std::vector<Source> sources;
  for (const Generator generator : {kNative, kOther}) {
    for (const std::uint32_t seed : {0u, 1u, 2u, 12345u, 0x80000000u, 0xFFFFFFFFu}) {
      sources.push_back({generator, seed});
    }
  }
  return sources;
}

// The model's run, whole run state, against the fast evaluation's; guard:
// whether Push added the first-axis terms.
struct State {
  Vektor dr, e;
  double t_after_ensemble, dlr, ri, v, t, P1, P2, P3, P, T;
  std::int32_t nn;
  bool guard;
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
  EXPECT_EQ(fast.guard, model.guard);
}

// Runs the vessels on one ensemble of `count` particles from the source by the model.
std::vector<State> ModelRuns(const Source &source, std::int32_t count,
                             const std::vector<Vessel> &vessels) {
  ResetRunState();
  ModelState start;
  start.buffer = count;
  start.Draw = DrawsOf(source);
  Perfektgas N;
  const ModelState ensembled = Drive(N, start, kEnsemble);
  std::vector<State> states;
  for (const Vessel &vessel : vessels) {
    ModelState in = ensembled;
    in.P1 = in.P2 = in.P3 = 0;
    in.a = vessel.a;
    in.b = vessel.b;
    in.c = vessel.c;
    const ModelState x = Drive(N, in, kVessel);
    // The guard as Push tests it, every comparison strict.
    const bool guard = x.a * 0.01 > x.ri && x.b * 0.01 > x.ri && x.c * 0.01 > x.ri;
    states.push_back(
        {x.dr, x.e, ensembled.t, x.dlr, x.ri, x.v, x.t, x.P1, x.P2, x.P3, x.P, x.T, x.nn, guard});
  }
  Drive(N, ensembled, {&Perfektgas::DEL});
  ResetRunState();
  return states;
}

// The run by the fast evaluation on `path`, or on the process's path.
State FastRun(const Source &source, std::int32_t count, const Vessel &vessel, unsigned threads,
              std::uint64_t block, std::uint64_t chunk, std::optional<Simd> path) {
  ResetRunState();
  fast::Gas gas(source.generator, source.seed, count, fast::StartOf(Perfektgas{}), threads);
  gas.SetSizes(block, chunk);
  if (path) gas.UseSimd(*path);
  EXPECT_TRUE(gas.CanVouch());
  const fast::Ensembled after = gas.Ensemble();
  const fast::Vessel in{vessel.a, vessel.b, vessel.c};
  fast::Pushed pushed{};
  gas.Push(&in, 1, &pushed);
  const RunState x = fast::StateOf(after, pushed, in);
  return {after.dr, after.e, after.t, x.dlr, x.ri, x.v,  x.t,
          x.P1,     x.P2,    x.P3,    x.P,   x.T,  x.nn, x.guard};
}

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

struct Sizes {
  std::uint64_t block;
  std::uint64_t chunk;
  // Besides the process's path, each path of this processor in turn:
  // generic, AVX2 and AVX-512 where it has them.
  bool every_path = false;
};

// The paths a run of `size` is held against the model on: the process's
// (none forced), or each this processor has, which the first call says.
std::vector<std::optional<Simd>> PathsOf(const Sizes &size) {
  static const std::vector<std::optional<Simd>> kEvery = [] {
    std::vector<std::optional<Simd>> paths;
    std::cout << "fast_test: the paths held against the model:";
    for (const Simd path : {Simd::kGeneric, Simd::kAvx2, Simd::kAvx512}) {
      if (path > WidestSimd()) break;
      paths.emplace_back(path);
      std::cout << ' ' << SimdName(path);
    }
    std::cout << ", besides the process's, " << SimdName(ProcessSimd().simd) << std::endl;
    return paths;
  }();
  if (size.every_path) return kEvery;
  return {std::nullopt};
}

// How a path shows in a test's trace.
std::string Named(const std::optional<Simd> &path) {
  return path ? std::string(", forced ") + SimdName(*path) : std::string();
}

// A chunk of `particles` particles in each of the kernel's lanes.
constexpr std::uint64_t PerLane(std::uint64_t particles) { return fast::kLanes * particles; }

void ExpectFastEqualsModel(const std::vector<std::int32_t> &counts, const std::vector<Sizes> &sizes,
                           const std::vector<unsigned> &threads,
                           const std::vector<Source> &sources = {kUnseeded}) {
  for (const Source &source : sources) {
    for (const std::int32_t count : counts) {
      const std::vector<State> model = ModelRuns(source, count, kVessels);
      for (std::size_t i = 0; i < kVessels.size(); ++i) {
        for (const Sizes &size : sizes) {
          for (const unsigned n : threads) {
            for (const std::optional<Simd> &path : PathsOf(size)) {
              SCOPED_TRACE(testing::Message()
                           << source << ", " << count << " particles in " << kVessels[i]
                           << ", blocks of " << size.block << ", chunks of " << size.chunk
                           << Named(path) << ", " << n << " threads");
              ExpectSameState(FastRun(source, count, kVessels[i], n, size.block, size.chunk, path),
                              model[i]);
            }
          }
        }
      }
    }
  }
}

TEST(FastEvaluation, SmallCountsEqualTheModel) {
  std::vector<std::int32_t> counts;
  for (std::int32_t count = 0; count <= 20; ++count) counts.push_back(count);
  ExpectFastEqualsModel(counts, {{1, 8}, {5, 48}, {16384, 1 << 21}}, {0, 1, 3});
}

// Every boundary of blocks, lanes and chunks, and of the batches inside
// them, one particle either side.
TEST(FastEvaluation, BoundariesEqualTheModel) {
  std::vector<std::int32_t> counts;
  for (const std::int32_t edge : {8 * 3, 8 * 32, 8 * 33, 8 * 64, 8 * 100 + 8}) {
    for (const std::int32_t d : {-1, 0, 1, 2}) counts.push_back(edge + d);
  }
  ExpectFastEqualsModel(
      counts, {{3, PerLane(9)}, {32, PerLane(64)}, {33, PerLane(100)}, {32, PerLane(64), true}},
      {1, 2}, {kUnseeded, {kOther, 1}});
}

// Every seed gives the model's run, on either generator, across the
// boundaries of blocks, lanes and chunks, on either code path.
TEST(FastEvaluation, SeededRunsEqualTheModel) {
  ExpectFastEqualsModel({0, 1, 2, 9, 8 * 33 + 1, 1000},
                        {{1, 8}, {32, PerLane(64), true}, {16384, 1 << 21}}, {2}, Seeded());
  ExpectFastEqualsModel({54321}, {{64, 1024}, {64, 1024, true}}, {2}, Seeded());
}

// Counts whose last particles share their position with the last one.
TEST(FastEvaluation, LastParticlesOnOnePositionEqualTheModel) {
  int (*const Draw)() = DrawsOf(kUnseeded);
  std::vector<std::int32_t> counts;
  int previous = -1;
  int run = 0;
  for (std::int32_t i = 0; i < 200000 && counts.size() < 6; ++i) {
    int position = 0;
    for (int d = 0; d < 6; ++d) {
      const int drawn = Draw();
      if (d >= 3) position = position * 5 + drawn % 5;
    }
    run = position == previous ? run + 1 : 0;
    previous = position;
    if (run >= 1 && i > 2) counts.push_back(i + 1);
  }
  ASSERT_GE(counts.size(), 3u);
  ExpectFastEqualsModel(counts, {{4, 16}, {16384, 1 << 21}}, {1});
}

TEST(FastEvaluation, LargerCountsEqualTheModel) {
  const unsigned all = std::max(1u, std::thread::hardware_concurrency());
  ExpectFastEqualsModel({1000, 54321}, {{64, 1024}, {16384, 1 << 21}, {64, 1024, true}},
                        {1, 2, 3, all});
  ExpectFastEqualsModel({1000000}, {{16384, 1 << 16}, {16384, 1 << 21}}, {2, all});
}

// Particle i's draw, read at its place of the source's sequence, 6i..6i+5,
// and reduced as the draw is defined: velocity then position.
struct Drawn {
  Vektor v1, r1;
};
Drawn DrawnAt(const Source &source, std::uint64_t i) {
  Stream stream(source.generator, 6 * i, source.seed);
  Drawn d{};
  d.v1.x = stream.Next() % 10 + 1;
  d.v1.y = stream.Next() % 10 + 1;
  d.v1.z = stream.Next() % 10 + 2;
  d.r1.x = stream.Next() % 5 + 1;
  d.r1.y = stream.Next() % 5 + 1;
  d.r1.z = stream.Next() % 5 + 2;
  return d;
}

double LengthOf(double x, double y, double z) { return std::sqrt((x * x + y * y) + z * z); }

// What the run state must be at any count, derived from the structure of
// the pass rather than from the evaluation's code: v is the last draw's
// speed (no later row rewrites it); dlr the distance of the last pair in
// the pass's order with distinct positions, (d, last) for the greatest d
// off the last position, found by looking back particle by particle; ri
// the last velocity times the time of `count` additions, and t after Push
// twice as many additions, each added in turn here.
TEST(FastEvaluation, StateFollowsFromTheLastParticlesAtEveryCount) {
  struct Case {
    Source source;
    std::int32_t count;
    bool additions;  // t and ri from `count` additions done one by one
  };
  const Case cases[] = {
      {kUnseeded, 2147483647, false},
      {{kOther, 1}, 2147483647, false},
      {{kNative, 0xFFFFFFFFu}, 2147483646, false},
      {{kOther, 12345}, 1000000007, false},
      {kUnseeded, 3000017, true},
      {{kOther, 2}, 3000017, true},
  };
  for (const Case &x : cases) {
    SCOPED_TRACE(testing::Message() << x.source << ", " << x.count << " particles");
    ResetRunState();
    fast::Gas gas(x.source.generator, x.source.seed, x.count, fast::StartOf(Perfektgas{}), 2);
    ASSERT_TRUE(gas.CanVouch());
    const fast::Ensembled after = gas.Ensemble();
    const auto last = static_cast<std::uint64_t>(x.count) - 1;
    const Drawn at_last = DrawnAt(x.source, last);
    EXPECT_SAME(after.v, LengthOf(at_last.v1.x, at_last.v1.y, at_last.v1.z));
    double dlr = 0;
    for (std::uint64_t d = last; d-- > 0;) {
      const Vektor r = DrawnAt(x.source, d).r1;
      if (!(r == at_last.r1)) {
        dlr = LengthOf(at_last.r1.x - r.x, at_last.r1.y - r.y, at_last.r1.z - r.z);
        break;
      }
    }
    EXPECT_SAME(after.dlr, dlr);
    if (!x.additions) continue;
    double time = 0;
    for (std::int32_t i = 0; i < x.count; ++i) time = time + 0.01;
    EXPECT_SAME(after.t, time);
    EXPECT_SAME(after.ri, LengthOf(at_last.v1.x * time, at_last.v1.y * time, at_last.v1.z * time));
    for (std::int32_t i = 0; i < x.count; ++i) time = time + 0.01;
    // ri, some 10^5, beyond a hundredth of the first vessel, within it of
    // the second's every extent: P1 stays at 0 in the one, takes the terms
    // in the other.
    const fast::Vessel vessels[] = {{10, 10, 10}, {1e14, 2e14, 3e14}};
    fast::Pushed pushed[2]{};
    gas.Push(vessels, 2, pushed);
    for (int w = 0; w < 2; ++w) {
      const RunState state = fast::StateOf(after, pushed[w], vessels[w]);
      EXPECT_SAME(state.t, time);
      EXPECT_SAME(state.ri, after.ri);
      EXPECT_SAME(state.P, pushed[w].P);
      EXPECT_EQ(state.guard, w == 1);
      EXPECT_EQ(state.P1 != 0, w == 1);
    }
  }
  ResetRunState();
}

// Every particle by index equals the model's arrays, for each count of a
// few particles, counts whose last particles share a spot (so that a
// particle borrows its direction, before and after the last one off that
// spot), seeds of both generators, and ranges that start anywhere.
TEST(FastParticles, EqualTheModelsArrays) {
  std::vector<std::pair<Source, std::int32_t>> gases;
  for (std::int32_t count = 1; count <= 20; ++count) gases.emplace_back(kUnseeded, count);
  for (const Source &source : Seeded()) {
    for (const std::int32_t count : {2, 9, 1000}) gases.emplace_back(source, count);
  }
  // Gases whose last two or more particles share a spot: counts where the
  // position repeats, found in the sequence itself.
  for (const Source &source : {kUnseeded, Source{kOther, 1}}) {
    int (*const Draw)() = DrawsOf(source);
    int previous = -1;
    std::size_t found = 0;
    for (std::int32_t i = 0; i < 100000 && found < 3; ++i) {
      int position = 0;
      for (int d = 0; d < 6; ++d) {
        const int drawn = Draw();
        if (d >= 3) position = position * 5 + drawn % 5;
      }
      if (position == previous && i > 2) {
        gases.emplace_back(source, i + 1);
        ++found;
      }
      previous = position;
    }
    ASSERT_EQ(found, 3u);
  }
  for (const auto &[source, count] : gases) {
    SCOPED_TRACE(testing::Message() << source << ", " << count << " particles");
    ResetRunState();
    ModelState start;
    start.buffer = count;
    start.Draw = DrawsOf(source);
    Perfektgas N;
    const ModelState ensembled = Drive(N, start, kEnsemble);
    const std::vector<Vektor> r1 = Inspect::R1(N);
    const std::vector<Vektor> v1 = Inspect::V1(N);
    const std::vector<Vektor> v2 = Inspect::V2(N);
    const std::vector<Vektor> r2 = Inspect::R2(N);
    Drive(N, ensembled, {&Perfektgas::DEL});
    ResetRunState();
    fast::Gas gas(source.generator, source.seed, count, fast::StartOf(Perfektgas{}), 1);
    const auto n = static_cast<std::uint64_t>(count);
    // The whole gas at once, and each particle alone.
    std::vector<fast::Particle> all(n);
    gas.Particles(0, n, all.data());
    for (std::uint64_t k = 0; k < n; ++k) {
      fast::Particle one{};
      gas.Particles(k, 1, &one);
      for (const fast::Particle &p : {all[k], one}) {
        EXPECT_EQ(p.r1, r1[k]) << "particle " << k;
        EXPECT_EQ(p.v1, v1[k]) << "particle " << k;
        EXPECT_EQ(p.v2, v2[k]) << "particle " << k;
        EXPECT_EQ(p.r2, r2[k]) << "particle " << k;
      }
    }
  }
}

// Near the largest count, where no array fits: each particle's draw from
// its place in the sequence, the last keeping it, and a particle below
// exchanging with the last along the direction between them, axis by axis;
// the last's position after the flight is ri's.
TEST(FastParticles, FollowFromTheirDrawsAtTheLargestCount) {
  for (const Source &source : {kUnseeded, Source{kOther, 7}}) {
    SCOPED_TRACE(testing::Message() << source);
    const std::int32_t count = 2147483647;
    const std::uint64_t last = 2147483646;
    fast::Gas gas(source.generator, source.seed, count, fast::StartOf(Perfektgas{}), 1);
    const fast::Ensembled after = gas.Ensemble();
    fast::Particle p[4]{};
    gas.Particles(last - 3, 4, p);
    const Drawn at_last = DrawnAt(source, last);
    EXPECT_EQ(p[3].v1, at_last.v1);
    EXPECT_EQ(p[3].v2, at_last.v1);
    EXPECT_SAME(LengthOf(p[3].r2.x, p[3].r2.y, p[3].r2.z), after.ri);
    for (std::uint64_t i = 0; i < 3; ++i) {
      const Drawn d = DrawnAt(source, last - 3 + i);
      EXPECT_EQ(p[i].r1, d.r1);
      EXPECT_EQ(p[i].v1, d.v1);
      const Vektor dr{at_last.r1.x - d.r1.x, at_last.r1.y - d.r1.y, at_last.r1.z - d.r1.z};
      if (dr.x == 0 && dr.y == 0 && dr.z == 0) continue;  // a borrowed direction
      const double dlr = LengthOf(dr.x, dr.y, dr.z);
      const Vektor e{dr.x / dlr, dr.y / dlr, dr.z / dlr};
      const auto exchanged = [](double vi, double vj, double ei) {
        return (vi - ei * (vi * ei)) + ei * (vj * ei);
      };
      EXPECT_EQ(p[i].v2,
                (Vektor{exchanged(d.v1.x, at_last.v1.x, e.x), exchanged(d.v1.y, at_last.v1.y, e.y),
                        exchanged(d.v1.z, at_last.v1.z, e.z)}));
    }
  }
}

// The gas of `count` particles from the source in every vessel of kVessels
// at once, by a Gas started from the run state's start values.
std::vector<State> SharedRuns(const Source &source, std::int32_t count, unsigned threads,
                              const Sizes &size, std::size_t per_pass,
                              const std::optional<Simd> &path) {
  ResetRunState();
  const Perfektgas N;
  fast::Gas gas(source.generator, source.seed, count, fast::StartOf(N), threads);
  gas.SetSizes(size.block, size.chunk);
  gas.LimitVesselsPerPass(per_pass);
  if (path) gas.UseSimd(*path);
  EXPECT_TRUE(gas.CanVouch());
  std::vector<fast::Vessel> vessels;
  vessels.reserve(kVessels.size());
  for (const Vessel &vessel : kVessels) vessels.push_back({vessel.a, vessel.b, vessel.c});
  std::vector<fast::Pushed> pushed(vessels.size());
  const fast::Ensembled after = gas.Ensemble();
  gas.Push(vessels.data(), vessels.size(), pushed.data());
  std::vector<State> states;
  states.reserve(pushed.size());
  // The run state as the faces get it, after Hit.
  for (std::size_t w = 0; w < pushed.size(); ++w) {
    const RunState x = fast::StateOf(after, pushed[w], vessels[w]);
    states.push_back({after.dr, after.e, after.t, x.dlr, x.ri, x.v, x.t, x.P1, x.P2, x.P3, x.P, x.T,
                      x.nn, x.guard});
  }
  return states;
}

// Every vessel of a shared pass, and of passes of fewer vessels, gets the
// bits of its own run by the model, across the boundaries of batches,
// blocks, lanes and chunks, on one chunk (the calling thread) and on many.
void ExpectSharedEqualsModel(const std::vector<std::int32_t> &counts,
                             const std::vector<Sizes> &sizes, const std::vector<unsigned> &threads,
                             const std::vector<Source> &sources,
                             const std::vector<std::size_t> &per_pass) {
  for (const Source &source : sources) {
    for (const std::int32_t count : counts) {
      const std::vector<State> model = ModelRuns(source, count, kVessels);
      for (const Sizes &size : sizes) {
        for (const unsigned n : threads) {
          for (const std::size_t most : per_pass) {
            for (const std::optional<Simd> &path : PathsOf(size)) {
              const std::vector<State> shared = SharedRuns(source, count, n, size, most, path);
              ASSERT_EQ(shared.size(), model.size());
              for (std::size_t i = 0; i < model.size(); ++i) {
                SCOPED_TRACE(testing::Message()
                             << source << ", " << count << " particles in " << kVessels[i]
                             << " among " << kVessels.size() << " vessels, passes of " << most
                             << ", blocks of " << size.block << ", chunks of " << size.chunk
                             << Named(path) << ", " << n << " threads");
                ExpectSameState(shared[i], model[i]);
              }
            }
          }
        }
      }
    }
  }
}

TEST(SharedPass, SmallCountsEqualTheModel) {
  std::vector<std::int32_t> counts;
  for (std::int32_t count = 0; count <= 20; ++count) counts.push_back(count);
  ExpectSharedEqualsModel(counts, {{1, 8}, {5, 48}, {16384, 1 << 21}}, {0, 3}, {kUnseeded},
                          {64, 5, 1});
}

// One particle either side of the batches (32 per lane), the lanes (8),
// blocks and chunks of the sizes given, and of a whole chunk of the
// program's own sizes (2^21 + 1 particles: two chunks, the second of one
// particle, which is the last).
TEST(SharedPass, BoundariesEqualTheModel) {
  std::vector<std::int32_t> counts;
  for (const std::int32_t edge : {8 * 3, 8 * 32, 8 * 33, 8 * 64, 8 * 100 + 8}) {
    for (const std::int32_t d : {-1, 0, 1, 2}) counts.push_back(edge + d);
  }
  ExpectSharedEqualsModel(
      counts, {{3, PerLane(9)}, {32, PerLane(64)}, {33, PerLane(100)}, {32, PerLane(64), true}},
      {1, 2}, {kUnseeded, {kOther, 1}}, {64, 7});
  ExpectSharedEqualsModel({(1 << 21) - 1, (1 << 21) + 1, (1 << 21) + 2}, {{16384, 1 << 21}}, {3},
                          {kUnseeded}, {64});
}

TEST(SharedPass, SeededRunsEqualTheModel) {
  ExpectSharedEqualsModel({0, 1, 2, 9, 8 * 33 + 1, 1000}, {{1, 8}, {32, PerLane(64), true}}, {2},
                          Seeded(), {64, 4});
}

TEST(SharedPass, LargerCountsEqualTheModel) {
  const unsigned all = std::max(1u, std::thread::hardware_concurrency());
  ExpectSharedEqualsModel({54321, 1000000}, {{64, 1024}, {16384, 1 << 16}, {64, 1024, true}},
                          {1, all}, {kUnseeded}, {64, 6});
}

// A pass of more vessels than the bound splits them into passes of equal
// size, as few as the bound allows, each vessel still its own run.
TEST(SharedPass, BoundsTheVesselsOfOnePass) {
  ResetRunState();
  const Perfektgas N;
  fast::Gas gas(kNative, 1, 2147483647, fast::StartOf(N), 1);
  // 1024 chunks of 384 summaries of 32 bytes: 12 MiB per vessel, and its walls.
  EXPECT_EQ(gas.MemoryNeeded(2) - gas.MemoryNeeded(1),
            (std::uint64_t{12} << 20) + sizeof(fast::Walls));
  EXPECT_EQ(gas.VesselsPerPass(), fast::Gas::kPassBytes / (std::uint64_t{12} << 20));
  EXPECT_LE(gas.MemoryNeeded(gas.VesselsPerPass()), std::uint64_t{256} << 20);
  fast::Gas small(kNative, 1, 1000, fast::StartOf(N), 1);
  EXPECT_EQ(small.VesselsPerPass(), fast::Gas::kMostVesselsPerPass);
  small.LimitVesselsPerPass(3);
  EXPECT_EQ(small.VesselsPerPass(), 3u);
}

TEST(FastEvaluation, SumsMostBlocksAsIntegers) {
  ResetRunState();
  fast::Gas gas(kNative, 1, 1000000, fast::StartOf(Perfektgas{}), 2);
  gas.SetSizes(4096, 1 << 16);
  gas.Ensemble();
  const fast::Vessel vessel{10, 10, 10};
  fast::Pushed pushed{};
  gas.Push(&vessel, 1, &pushed);
  const fast::Gas::Counts counts = gas.Blocks();
  EXPECT_GT(counts.summed, 9 * counts.replayed)
      << counts.summed << " summed, " << counts.replayed << " replayed";
  ResetRunState();
}

// Each path runs exactly where the processor has it, the widest below it
// where not, and gives the generic code's bits; unforced, the process's
// path runs. On x86-64 the machine must have AVX2, so that this test does
// hold two paths against each other (and AVX-512 where it has that, which
// PERFEKTGAS_SIMD=avx512 requires: see cpu_features_test).
TEST(FastEvaluation, RunsEachPathWhereTheProcessorHasItWithTheGenericBits) {
#ifdef PERFEKTGAS_X86_64
  ASSERT_TRUE(HasAvx2()) << "this test needs an x86-64 processor with AVX2";
#endif
  for (const Source &source : {kUnseeded, Source{kOther, 7}}) {
    ResetRunState();
    fast::Gas run(source.generator, source.seed, 300007, fast::StartOf(Perfektgas{}), 1);
    EXPECT_EQ(run.Path(), ProcessSimd().simd);
    for (const Simd path : {Simd::kGeneric, Simd::kAvx2, Simd::kAvx512}) {
      run.UseSimd(path);
      EXPECT_EQ(run.Path(), std::min(path, WidestSimd())) << SimdName(path);
    }
    for (const Vessel &vessel : {Vessel{10, 10, 10}, Vessel{1e14, 2e14, 3e14}}) {
      const std::int32_t count = 300007;
      const State generic = FastRun(source, count, vessel, 3, 4096, 1 << 16, Simd::kGeneric);
      for (const Simd path : {Simd::kAvx2, Simd::kAvx512}) {
        SCOPED_TRACE(testing::Message() << source << " in " << vessel << ", " << SimdName(path));
        ExpectSameState(FastRun(source, count, vessel, 3, 4096, 1 << 16, path), generic);
      }
    }
  }
  ResetRunState();
}

}  // namespace
