#include "study/particles.h"

#include <optional>
#include <vector>

#include "engine/failure.h"
#include "study/quote.h"
#include "study/single_run.h"
#include "study/study_values.h"
#include "study/value_text.h"
#include "text/number.h"

namespace {

// The greatest index of the greatest count.
constexpr std::int64_t kGreatestIndex = 2147483646;

std::string IndexExpected() {
  return "the particle's index must be a whole number from 0 to " + std::to_string(kGreatestIndex);
}

double IndexFrom(const std::string &text) {
  const std::optional<std::int64_t> index =
      text.size() <= kLongestToken ? WholeNumber(text, 0, kGreatestIndex) : std::nullopt;
  if (!index) throw Failure(kBadInput, IndexExpected() + ", got " + Quote(text));
  return static_cast<double>(*index);
}

}  // namespace

void EachParticleOf(const ParticleTexts &texts, const Controls &controls,
                    const std::function<void(std::uint64_t, const fast::Particle &)> &each) {
  const std::optional<std::uint32_t> seed = CheckedSeed(texts.seed);
  const std::int32_t count = CountFrom(texts.count);
  const ValueList list(texts.indices, {"the particle's index", true, IndexFrom});
  const Tally size = list.Size();
  if (!size.AtMost(kMostParticles)) {
    throw Failure(kBadInput, "at most " + std::to_string(kMostParticles) +
                                 " particles may be written at once, and these would be " +
                                 size.Shown());
  }
  std::vector<std::uint64_t> indices;
  for (const double value : list.Values()) {
    const auto index = static_cast<std::uint64_t>(value);
    if (index >= static_cast<std::uint64_t>(count)) {
      throw Failure(kBadInput, "the particle's index must be below the count of particles, " +
                                   std::to_string(count) + ", got " + std::to_string(index));
    }
    indices.push_back(index);
  }
  EachParticle(count, seed, indices, controls, each);
}
