#include "generator/generator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <vector>

#include "platform/cpu_features.h"

namespace {

// The value a run at the largest count, 2147483647 particles of six draws
// each, draws last.
constexpr std::uint64_t kLastOfLargestRun = 6ull * 2147483647ull - 1;

// glibc's rand() after srand(seed), one value per call, written down from
// its definition: seeding by the minimal standard generator (from 1 for
// seed 0), 310 values thrown away, then r[i] = r[i-31] + r[i-3] mod 2^32
// returned without its lowest bit.
class GlibcReference {
 public:
  explicit GlibcReference(std::uint32_t seed = 1) {
    r_[0] = seed == 0 ? 1 : seed;
    for (int i = 1; i < 31; ++i) {
      const auto previous = static_cast<std::int32_t>(r_[i - 1]);
      std::int32_t next = 16807 * (previous % 127773) - 2836 * (previous / 127773);
      if (next < 0) next += 2147483647;
      r_[i] = static_cast<std::uint32_t>(next);
    }
    for (int i = 31; i < 34; ++i) r_[i] = r_[i - 31];
    for (int i = 0; i < 310; ++i) Step();
  }
  int Next() { return static_cast<int>(Step() >> 1); }

 private:
  std::uint32_t Step() {
    const std::uint32_t value = r_[(i_ - 31) % 34] + r_[(i_ - 3) % 34];
    r_[i_ % 34] = value;
    ++i_;
    return value;
  }
  std::uint32_t r_[34] = {};
  std::uint64_t i_ = 34;
};

// The Windows C runtime's rand() from its definition: srand(seed) sets the
// state to the seed.
class MsvcrtReference {
 public:
  explicit MsvcrtReference(std::uint32_t seed = 1) : x_(seed) {}
  int Next() {
    x_ = 214013u * x_ + 2531011u;
    return static_cast<int>((x_ >> 16) & 0x7FFFu);
  }

 private:
  std::uint32_t x_;
};

template <typename Generated>
std::vector<int> Reference(std::uint64_t first, std::size_t count) {
  Generated reference;
  for (std::uint64_t k = 0; k < first; ++k) reference.Next();
  std::vector<int> values(count);
  for (int &value : values) value = reference.Next();
  return values;
}

std::vector<int> Reference(Generator g, std::uint64_t first, std::size_t count) {
  return g == Generator::kGlibc ? Reference<GlibcReference>(first, count)
                                : Reference<MsvcrtReference>(first, count);
}

std::vector<int> Take(Stream &stream, std::size_t count) {
  std::vector<int> values(count);
  for (int &value : values) value = stream.Next();
  return values;
}

// Every path this processor has: the tests hold each of them against the
// reference, and say once which they are, so that a log shows what a
// machine without AVX-512 (or AVX2) did not cover.
std::vector<Simd> SupportedPaths() {
  std::vector<Simd> paths;
  for (const Simd path : {Simd::kGeneric, Simd::kAvx2, Simd::kAvx512}) {
    if (path <= WidestSimd()) paths.push_back(path);
  }
  static const bool said = [&] {
    std::cout << "generator_test: the lanes' paths held against the reference: generic"
              << (paths.size() > 1 ? ", avx2" : "") << (paths.size() > 2 ? ", avx512" : "")
              << std::endl;
    return true;
  }();
  static_cast<void>(said);
  return paths;
}

// The values are glibc's rand() from its definition, held against glibc's
// own where the C library is glibc's; the Windows program's C library has
// another rand(), and there the definition stands alone.
TEST(Generator, GlibcReproductionIsRandOverTenMillionValues) {
  constexpr std::size_t kCount = 10000000;
  const std::vector<int> drawn = Reference<GlibcReference>(0, kCount);
#ifdef __GLIBC__
  std::srand(1);
  for (std::size_t k = 0; k < kCount; ++k) {
    ASSERT_EQ(std::rand(), drawn[k]) << "glibc's own rand(), value " << k;
  }
  std::srand(1);
#endif

  Stream stream(Generator::kGlibc, 0);
  for (std::size_t k = 0; k < kCount; ++k) {
    ASSERT_EQ(stream.Next(), drawn[k]) << "stream, value " << k;
  }

  // Eight lanes cover the prefix between them, taken in uneven pieces.
  constexpr std::size_t kPerLane = kCount / 8;
  std::uint64_t starts[8];
  for (unsigned l = 0; l < 8; ++l) starts[l] = l * kPerLane;
  for (const Simd path : SupportedPaths()) {
    Lanes lanes(Generator::kGlibc, starts, path);
    std::vector<std::uint32_t> out(kPerLane * 8);
    std::size_t done = 0;
    for (const std::size_t steps :
         {std::size_t{1}, std::size_t{33}, std::size_t{35}, std::size_t{1000}, kPerLane - 1069}) {
      lanes.Next(out.data() + done * 8, steps);
      done += steps;
    }
    ASSERT_EQ(done, kPerLane);
    for (std::size_t s = 0; s < kPerLane; ++s)
      for (unsigned l = 0; l < 8; ++l)
        ASSERT_EQ(out[s * 8 + l], static_cast<std::uint32_t>(drawn[l * kPerLane + s]))
            << "path " << static_cast<int>(path) << ", lane " << l << ", step " << s;
  }
}

// Positions around the seeding's discarded values, the recurrence's lags and
// the block size; 70 values from each cross two blocks.
TEST(Generator, JumpsLandWhereSteppingArrives) {
  for (const Generator g : {Generator::kGlibc, Generator::kMsvcrt}) {
    for (const std::uint64_t k :
         {0ull, 1ull, 30ull, 31ull, 33ull, 34ull, 35ull, 67ull, 68ull, 343ull, 344ull, 100003ull}) {
      Stream stream(g, k);
      EXPECT_EQ(Take(stream, 70), Reference(g, k, 70))
          << (g == Generator::kGlibc ? "glibc" : "msvcrt") << ", position " << k;
    }
  }
}

// Far positions, the last one the end of the largest run: rand() itself,
// called that often after srand(1) (glibc), and the Windows formula stepped
// as far, gave these values. A jump there must also agree with shorter jumps
// followed by steps.
TEST(Generator, FarJumpsLandWhereSteppingArrives) {
  struct Case {
    Generator g;
    std::uint64_t position;
    std::vector<int> values;
  };
  const Case cases[] = {
      {Generator::kGlibc, 1000000007, {1433533104, 106760794, 242217887, 433263091}},
      {Generator::kGlibc, kLastOfLargestRun, {1591861142, 100080665, 1680223604, 1535674553}},
      {Generator::kMsvcrt, 1000000007, {11306, 19174, 12475, 24848}},
      {Generator::kMsvcrt, kLastOfLargestRun, {10317, 17397, 18502, 12522}},
  };
  for (const Case &c : cases) {
    Stream direct(c.g, c.position);
    EXPECT_EQ(Take(direct, 4), c.values) << "position " << c.position;
    for (const std::uint64_t before : {1ull, 3ull, 31ull, 34ull, 35ull, 1000ull, 1234567ull}) {
      Stream stepped(c.g, c.position - before);
      Take(stepped, before);
      EXPECT_EQ(Take(stepped, 4), c.values) << "position " << c.position << " less " << before;
    }
  }
}

// Unordered and repeated starts, far and near, taken in pieces that end
// inside a block, on its end, and span several blocks.
TEST(Lanes, EachLaneIsTheStreamFromItsStart) {
  const std::uint64_t starts[8] = {kLastOfLargestRun - 50, 0, 344, 31, 31, 1000000007, 5,
                                   std::uint64_t{1} << 40};
  const std::size_t pieces[] = {0, 1, 33, 34, 68, 35, 33, 100, 2, 1000};
  for (const Generator g : {Generator::kGlibc, Generator::kMsvcrt}) {
    std::vector<std::vector<std::uint32_t>> by_path;
    for (const Simd path : SupportedPaths()) {
      Lanes lanes(g, starts, path);
      EXPECT_EQ(lanes.path(), path);
      std::vector<Stream> streams;
      for (const std::uint64_t start : starts) streams.emplace_back(g, start);
      std::vector<std::uint32_t> all;
      for (const std::size_t steps : pieces) {
        std::vector<std::uint32_t> out(steps * 8);
        lanes.Next(out.data(), steps);
        for (std::size_t s = 0; s < steps; ++s)
          for (unsigned l = 0; l < 8; ++l)
            ASSERT_EQ(out[s * 8 + l], static_cast<std::uint32_t>(streams[l].Next()))
                << "path " << static_cast<int>(path) << ", lane " << l << ", piece of " << steps;
        all.insert(all.end(), out.begin(), out.end());
      }
      by_path.push_back(all);
    }
    for (const std::vector<std::uint32_t> &values : by_path) EXPECT_EQ(values, by_path.front());
  }
}

// Seeds at the ends of the seed's range and of glibc's signed 32-bit word:
// 0 (taken as 1), 2^31 - 1 (the minimal standard generator's modulus),
// 2^31 and 2^32 - 1 (negative in that word).
constexpr std::uint32_t kSeeds[] = {0u, 1u, 2u, 12345u, 2147483647u, 2147483648u, 4294967295u};

// Positions compared per seed: the start, and far enough that the seed's
// effect has run through the recurrence many times over.
constexpr std::uint64_t kNear = 0;
constexpr std::uint64_t kFar = 10000003;
constexpr std::size_t kCompared = 70;  // crosses two blocks of 34

// The values kNear.. and kFar.. (kCompared each) of those `next` returns,
// one call per value.
template <typename Next>
std::vector<int> Stretches(Next next) {
  std::vector<int> values;
  for (std::uint64_t k = 0; k < kFar + kCompared; ++k) {
    const int value = next();
    if (k < kNear + kCompared || k >= kFar) values.push_back(value);
  }
  return values;
}

// Those values of the C library's rand() after srand(seed).
std::vector<int> RandAfterSrand(std::uint32_t seed) {
  std::srand(seed);
  std::vector<int> values = Stretches([] { return std::rand(); });
  std::srand(1);
  return values;
}

// Those values of a rand() from its definition after srand(seed), held
// against the C library's own where it is that rand().
template <typename Defined>
std::vector<int> DefinedAfterSrand(std::uint32_t seed, bool own) {
  Defined reference(seed);
  std::vector<int> values = Stretches([&] { return reference.Next(); });
  if (own) {
    EXPECT_EQ(RandAfterSrand(seed), values) << "the C library's own rand(), seed " << seed;
  }
  return values;
}

#ifdef __GLIBC__
constexpr bool kRandIsGlibcs = true;
#else
constexpr bool kRandIsGlibcs = false;
#endif
#ifdef _WIN32
constexpr bool kRandIsMsvcrts = true;
#else
constexpr bool kRandIsMsvcrts = false;
#endif

// The same values from a Stream at each position, and from Lanes on `path`
// with lanes started at both positions (and inside the first blocks).
std::vector<int> FromStream(Generator g, std::uint32_t seed) {
  std::vector<int> values;
  for (const std::uint64_t first : {kNear, kFar}) {
    Stream stream(g, first, seed);
    const std::vector<int> taken = Take(stream, kCompared);
    values.insert(values.end(), taken.begin(), taken.end());
  }
  return values;
}

std::vector<int> FromLanes(Generator g, std::uint32_t seed, Simd path) {
  // Lanes 0 and 1 hold the two stretches; the others start elsewhere, so
  // that a lane's seeding cannot borrow from its neighbour's.
  const std::uint64_t starts[8] = {kNear, kFar, 1, 33, kFar + 3, 344, 5, kFar - 1};
  Lanes lanes(g, starts, path, seed);
  EXPECT_EQ(lanes.path(), path);
  std::vector<std::uint32_t> out(kCompared * 8);
  lanes.Next(out.data(), 1);
  lanes.Next(out.data() + 8, kCompared - 1);
  std::vector<int> values;
  for (const unsigned lane : {0u, 1u})
    for (std::size_t s = 0; s < kCompared; ++s)
      values.push_back(static_cast<int>(out[s * 8 + lane]));
  return values;
}

TEST(Generator, GlibcSeedsReproduceSrandThenRand) {
  for (const std::uint32_t seed : kSeeds) {
    const std::vector<int> drawn = DefinedAfterSrand<GlibcReference>(seed, kRandIsGlibcs);
    EXPECT_EQ(FromStream(Generator::kGlibc, seed), drawn) << "seed " << seed;
    for (const Simd path : SupportedPaths())
      EXPECT_EQ(FromLanes(Generator::kGlibc, seed, path), drawn)
          << "seed " << seed << ", path " << static_cast<int>(path);
  }
}

// srand(0) is srand(1) in glibc; the default seed is 1.
TEST(Generator, GlibcSeedZeroIsSeedOne) {
  EXPECT_EQ(FromStream(Generator::kGlibc, 0), FromStream(Generator::kGlibc, 1));
  Stream unseeded(Generator::kGlibc, kFar);
  Stream seeded(Generator::kGlibc, kFar, 1);
  EXPECT_EQ(Take(unseeded, kCompared), Take(seeded, kCompared));
}

// The first values after srand(0) and srand(1), worked out by hand from
// x <- 214013 x + 2531011 mod 2^32, value (x >> 16) & 0x7FFF: from x = 0,
// x = 2531011 = 0x00269EC3 gives 0x26 = 38; from x = 1, x = 2745024 =
// 0x0029E2C0 gives 0x29 = 41, the next x = 0xC823F683 gives 0x4823 = 18467
// (bit 31 dropped), and x = 0x18BE873A gives 0x18BE = 6334.
TEST(Generator, MsvcrtFirstValuesAfterSrandAreTheFormulas) {
  Stream zero(Generator::kMsvcrt, 0, 0);
  EXPECT_EQ(zero.Next(), 38);
  Stream one(Generator::kMsvcrt, 0, 1);
  EXPECT_EQ(Take(one, 3), (std::vector<int>{41, 18467, 6334}));
}

TEST(Generator, MsvcrtSeedsFollowTheFormulaFromTheSeed) {
  for (const std::uint32_t seed : kSeeds) {
    const std::vector<int> expected = DefinedAfterSrand<MsvcrtReference>(seed, kRandIsMsvcrts);
    EXPECT_EQ(FromStream(Generator::kMsvcrt, seed), expected) << "seed " << seed;
    for (const Simd path : SupportedPaths())
      EXPECT_EQ(FromLanes(Generator::kMsvcrt, seed, path), expected)
          << "seed " << seed << ", path " << static_cast<int>(path);
  }
}

// Bits 0..30 of the state never depend on bit 31, and the values are bits
// 16..30: s and s + 2^31 give one sequence, while s + 2^30 does not.
TEST(Generator, MsvcrtSeedsApartByTwoToThe31GiveOneSequence) {
  for (const std::uint32_t seed : {0u, 1u, 12345u, 2147483647u}) {
    const std::uint32_t twin = seed + 2147483648u;
    EXPECT_EQ(FromStream(Generator::kMsvcrt, seed), FromStream(Generator::kMsvcrt, twin))
        << "seed " << seed;
    for (const Simd path : SupportedPaths())
      EXPECT_EQ(FromLanes(Generator::kMsvcrt, seed, path),
                FromLanes(Generator::kMsvcrt, twin, path))
          << "seed " << seed << ", path " << static_cast<int>(path);
    EXPECT_NE(FromStream(Generator::kMsvcrt, seed),
              FromStream(Generator::kMsvcrt, seed + (1u << 30)))
        << "seed " << seed;
  }
}

// The automatic path is the process's (PERFEKTGAS_SIMD's, or the widest
// the processor has); a path asked for runs where the processor has it,
// and the widest below it where not.
TEST(Lanes, AutomaticPathIsTheProcessesAndAPathAskedForFallsBackToOneThereIs) {
  const std::uint64_t starts[8] = {};
  EXPECT_EQ(Lanes(Generator::kGlibc, starts).path(), ProcessSimd().simd);
  const struct {
    Simd asked, runs;
  } kCases[] = {
      {Simd::kGeneric, Simd::kGeneric},
      {Simd::kAvx2, HasAvx2() ? Simd::kAvx2 : Simd::kGeneric},
      {Simd::kAvx512, WidestSimd()},
  };
  for (const auto &c : kCases) {
    for (const Generator g : {Generator::kGlibc, Generator::kMsvcrt}) {
      EXPECT_EQ(Lanes(g, starts, c.asked).path(), c.runs) << SimdName(c.asked);
    }
  }
}

}  // namespace
