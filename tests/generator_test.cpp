#include "generator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// The value a run at the largest count, 2147483647 particles of six draws
// each, draws last.
constexpr std::uint64_t kLastOfLargestRun = 6ull * 2147483647ull - 1;

// glibc's rand() after srand(1), one value per call, written down from its
// definition: seeding by the minimal standard generator, 310 values thrown
// away, then r[i] = r[i-31] + r[i-3] mod 2^32 returned without its lowest bit.
class GlibcReference {
 public:
  GlibcReference() {
    r_[0] = 1;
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

// The Windows C runtime's rand() from its definition.
class MsvcrtReference {
 public:
  int Next() {
    x_ = 214013u * x_ + 2531011u;
    return static_cast<int>((x_ >> 16) & 0x7FFFu);
  }

 private:
  std::uint32_t x_ = 1;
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

std::vector<LanesPath> SupportedPaths() {
  std::vector<LanesPath> paths = {LanesPath::kGeneric};
  if (Lanes::Supports(LanesPath::kAvx2)) paths.push_back(LanesPath::kAvx2);
  return paths;
}

TEST(Generator, GlibcReproductionIsRandOverTenMillionValues) {
#ifndef __GLIBC__
  GTEST_SKIP() << "rand() here is not glibc's";
#endif
  constexpr std::size_t kCount = 10000000;
  std::srand(1);
  std::vector<int> drawn(kCount);
  for (int &value : drawn) value = std::rand();
  std::srand(1);

  GlibcReference reference;
  Stream stream(Generator::kGlibc, 0);
  for (std::size_t k = 0; k < kCount; ++k) {
    ASSERT_EQ(reference.Next(), drawn[k]) << "reference, value " << k;
    ASSERT_EQ(stream.Next(), drawn[k]) << "stream, value " << k;
  }

  // Eight lanes cover the prefix between them, taken in uneven pieces.
  constexpr std::size_t kPerLane = kCount / 8;
  std::uint64_t starts[8];
  for (unsigned l = 0; l < 8; ++l) starts[l] = l * kPerLane;
  for (const LanesPath path : SupportedPaths()) {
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
    for (const LanesPath path : SupportedPaths()) {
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

TEST(Lanes, AutomaticPathIsTheBestSupported) {
  const std::uint64_t starts[8] = {};
  const LanesPath best = Lanes::Supports(LanesPath::kAvx2) ? LanesPath::kAvx2 : LanesPath::kGeneric;
  EXPECT_EQ(Lanes(Generator::kGlibc, starts).path(), best);
  EXPECT_EQ(Lanes(Generator::kMsvcrt, starts, LanesPath::kGeneric).path(), LanesPath::kGeneric);
  EXPECT_TRUE(Lanes::Supports(LanesPath::kGeneric));
}

}  // namespace
