// A gas's particles by index through the study layer: the checks of the
// command line's texts, with their messages, and the particles in the
// order asked, those of the model's arrays.
#include "study/particles.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <numeric>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/failure_of.h"
#include "support/reference.h"
#include "support/run_state.h"

namespace {

Controls Of(Generator generator) {
  Controls controls;
  controls.generator = generator;
  return controls;
}

std::vector<std::pair<std::uint64_t, fast::Particle>> Got(const ParticleTexts &texts,
                                                          Generator generator) {
  std::vector<std::pair<std::uint64_t, fast::Particle>> got;
  EachParticleOf(texts, Of(generator),
                 [&](std::uint64_t index, const fast::Particle &p) { got.emplace_back(index, p); });
  return got;
}

// Each particle as the reference's arrays hold it, for the indices as
// given: a list out of order, a range counting down (the last across the
// lots of a few thousand that are read in ascending order), one index
// twice.
TEST(EachParticleOf, GivesTheArraysValuesInTheOrderAsked) {
  std::vector<std::uint64_t> down(5000);
  std::iota(down.rbegin(), down.rend(), std::uint64_t{0});
  const std::pair<ParticleTexts, std::vector<std::uint64_t>> cases[] = {
      {{"7", "0..6", ""}, {0, 1, 2, 3, 4, 5, 6}},
      {{"7", "6..0..2", "3"}, {6, 4, 2, 0}},
      {{"40", "39,0,39,17", "4294967295"}, {39, 0, 39, 17}},
      {{"5000", "4999..0", "8"}, down},
  };
  for (const Generator generator : {Generator::kGlibc, Generator::kMsvcrt}) {
    for (const auto &[texts, indices] : cases) {
      SCOPED_TRACE(texts.count + " particles, " + texts.indices + ", seed " + texts.seed);
      const std::uint32_t seed = texts.seed.empty() ? 1 : std::stoul(texts.seed);
      Stream stream(generator, 0, seed);
      const std::int32_t count = std::stoi(texts.count);
      const reference::Ensemble drawn = reference::Draw(count, [&] { return stream.Next(); });
      const reference::Pass pass = reference::AllPairs(drawn.v1, drawn.r1);
      const auto got = Got(texts, generator);
      ASSERT_EQ(got.size(), indices.size());
      for (std::size_t i = 0; i < got.size(); ++i) {
        const auto &[index, p] = got[i];
        EXPECT_EQ(index, indices[i]);
        EXPECT_EQ(p.r1, drawn.r1[index]);
        EXPECT_EQ(p.v1, drawn.v1[index]);
        EXPECT_EQ(p.v2, pass.v2[index]);
        // The time after index + 1 additions, each in turn.
        double time = 0;
        for (std::uint64_t k = 0; k <= index; ++k) time = time + 0.01;
        const Vektor &v2 = pass.v2[index];
        EXPECT_EQ(p.r2, (Vektor{v2.x * time, v2.y * time, v2.z * time}));
      }
    }
  }
}

TEST(EachParticleOf, RefusesWhatItCannotGiveByName) {
  const std::string index = "the particle's index must be a whole number from 0 to 2147483646";
  const std::pair<ParticleTexts, std::string> cases[] = {
      {{"x", "0", ""},
       "the count of particles must be a whole number from 0 to 2147483647, got "
       "\"x\""},
      {{"5", "0", "-1"}, "the seed must be a whole number from 0 to 4294967295, got \"-1\""},
      {{"5", "5", ""}, "the particle's index must be below the count of particles, 5, got 5"},
      {{"0", "0", ""}, "the particle's index must be below the count of particles, 0, got 0"},
      {{"2147483647", "2147483647", ""}, index + ", got \"2147483647\""},
      {{"5", "-1", ""}, index + ", got \"-1\""},
      {{"5", "1.5", ""}, index + ", got \"1.5\""},
      {{"5", "0..2..0.5", ""}, index + R"(, got "0.5", from "0..2..0.5")"},
      {{"5", "1,,2", ""}, ""},
      {{"2147483647", "0..1000000", ""},
       "at most 1000000 particles may be written at once, and these would be 1000001"},
  };
  for (const auto &[texts, message] : cases) {
    SCOPED_TRACE(texts.count + " particles, " + texts.indices + ", seed " + texts.seed);
    const ParticleTexts given = texts;  // a lambda takes no structured binding
    const std::string got = FailureOf([&] { Got(given, Generator::kGlibc); }, kBadInput, false);
    if (message.empty()) {
      EXPECT_NE(got.find("\"1,,2\""), std::string::npos) << got;
    } else {
      EXPECT_EQ(got, message);
    }
  }
}

// A rand() of a test's own is no generator the program reproduces: the
// particles cannot be found without the arrays, and no draw is taken.
TEST(EachParticleOf, RefusesARandItDoesNotReproduce) {
  ResetRunState();
  UseDraws({});
  EXPECT_EQ(FailureOf(
                [] {
                  EachParticleOf({"5", "0", ""}, Controls{},
                                 [](std::uint64_t, const fast::Particle &) {});
                },
                kBadInput, false),
            "the particles need a rand() the program reproduces, glibc's or the Windows C "
            "runtime's, and this one is neither");
  EXPECT_EQ(Draw, &Scripted);
  ResetRunState();
}

// A face's indices as numbers are refused for the reasons their texts
// are, in the command line's order: the seed (a list of them named by the
// caller), the count, each index in turn, their number, then each index
// against the count.
TEST(ParticlesOf, RefusesNumbersForTheReasonsOfTheirTexts) {
  const std::string index = "the particle's index must be a whole number from 0 to 2147483646";
  std::vector<std::int64_t> many(1000001, 7);
  many.back() = -3;
  struct Case {
    std::string count, seed;
    std::vector<std::int64_t> indices;
    std::string message;
  };
  const Case cases[] = {
      {"5", "1,2", {0}, "particles() takes one seed, got \"1,2\""},
      {"x", "1..3", {-1}, "particles() takes one seed, got \"1..3\""},
      {"5", "-1", {-1}, "the seed must be a whole number from 0 to 4294967295, got \"-1\""},
      {"x",
       "",
       {-1},
       "the count of particles must be a whole number from 0 to 2147483647, got \"x\""},
      {"5", "", {0, -1, 9}, index + ", got \"-1\""},
      {"2147483647", "", {2147483647}, index + ", got \"2147483647\""},
      {"5", "", {9, 2147483647}, index + ", got \"2147483647\""},
      {"5", "", many, index + ", got \"-3\""},
      {"5", "", std::vector<std::int64_t>(1000001, 9),
       "at most 1000000 particles may be written at once, and these would be 1000001"},
      {"5", "", {0, 4, 5}, "the particle's index must be below the count of particles, 5, got 5"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.count + " particles, seed " + c.seed + ", " + c.message);
    EXPECT_EQ(FailureOf(
                  [&] {
                    ParticlesOf(c.count, c.seed, c.indices.data(), c.indices.size(), "particles()");
                  },
                  kBadInput, false),
              c.message);
  }
  // The texts' path names the caller of a list of seeds too.
  EXPECT_EQ(FailureOf(
                [] {
                  ParticlesOf(ParticleTexts{"5", "0", "1,2"}, "particles()");
                },
                kBadInput, false),
            "particles() takes one seed, got \"1,2\"");
}

TEST(ParticlesOf, TakesNumbersAsTheirTextsAreTaken) {
  const std::vector<std::int64_t> numbers = {4, 0, 4, 2147483646};
  const ParticlesAsked got = ParticlesOf("2147483647", "9", numbers.data(), numbers.size(), "");
  const ParticlesAsked read = ParticlesOf(ParticleTexts{"2147483647", "4,0,4,2147483646", "9"}, "");
  EXPECT_EQ(got.count, 2147483647);
  EXPECT_EQ(got.seed, std::optional<std::uint32_t>(9));
  EXPECT_EQ(got.indices, (std::vector<std::uint64_t>{4, 0, 4, 2147483646}));
  EXPECT_EQ(read.count, got.count);
  EXPECT_EQ(read.seed, got.seed);
  EXPECT_EQ(read.indices, got.indices);
  EXPECT_FALSE(ParticlesOf("3", "", nullptr, 0, "").seed);
}

// Each row gets its own index's particle, the very one EachParticleOf
// gives there, whatever the order: counting down, repeated, a few apart
// (read through) and far apart (jumped to), and more than one call of the
// engine's reads (kReadAtOnce) in all.
TEST(EachParticleAt, GivesEachRowItsIndexsParticle) {
  std::vector<std::uint64_t> strided;
  for (std::uint64_t k = 0; k < 70000; ++k) strided.push_back(199999 - 2 * k);
  const std::vector<std::uint64_t> cases[] = {
      {5, 3, 3, 0, 199999, 64, 0, 130, 65, 1000},
      {199999},
      {},
      strided,
  };
  for (const Generator generator : {Generator::kGlibc, Generator::kMsvcrt}) {
    for (const std::vector<std::uint64_t> &indices : cases) {
      SCOPED_TRACE(std::to_string(indices.size()) + " indices");
      const ParticlesAsked asked{200000, 11, indices};
      std::vector<fast::Particle> expected;
      EachParticleOf(asked, Of(generator),
                     [&](std::uint64_t, const fast::Particle &p) { expected.push_back(p); });
      std::vector<int> handed(indices.size(), 0);
      std::vector<fast::Particle> got(indices.size());
      EachParticleAt(asked, Of(generator), [&](std::size_t row, const fast::Particle &p) {
        ASSERT_LT(row, got.size());
        ++handed[row];
        got[row] = p;
      });
      ASSERT_EQ(expected.size(), indices.size());
      for (std::size_t row = 0; row < indices.size(); ++row) {
        SCOPED_TRACE("row " + std::to_string(row) + ", index " + std::to_string(indices[row]));
        EXPECT_EQ(handed[row], 1);
        EXPECT_EQ(got[row].r1, expected[row].r1);
        EXPECT_EQ(got[row].v1, expected[row].v1);
        EXPECT_EQ(got[row].v2, expected[row].v2);
        EXPECT_EQ(got[row].r2, expected[row].r2);
      }
    }
  }
}

}  // namespace
