// A gas's particles by index through the study layer: the checks of the
// command line's texts, with their messages, and the particles in the
// order asked, those of the model's arrays.
#include "study/particles.h"

#include <gtest/gtest.h>

#include <cstdint>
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
// given: a list out of order, a range counting down, one index twice.
TEST(EachParticleOf, GivesTheArraysValuesInTheOrderAsked) {
  const std::pair<ParticleTexts, std::vector<std::uint64_t>> cases[] = {
      {{"7", "0..6", ""}, {0, 1, 2, 3, 4, 5, 6}},
      {{"7", "6..0..2", "3"}, {6, 4, 2, 0}},
      {{"40", "39,0,39,17", "4294967295"}, {39, 0, 39, 17}},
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

}  // namespace
