#include "study/particles.h"

#include <algorithm>
#include <cstddef>
#include <numeric>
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

// Particles between two asked for that are read through rather than
// jumped over: a jump of the generator costs about as much as reading a
// hundred particles.
constexpr std::uint64_t kReadThrough = 64;
// Particles read by one call of EachParticle at most, so that the gaps
// read through take little memory.
constexpr std::size_t kReadAtOnce = 65536;
// Particles EachParticleOf holds at once before it hands them over in the
// order asked: some 400 KiB.
constexpr std::size_t kHandedOverAtOnce = 4096;

std::string IndexExpected() {
  return "the particle's index must be a whole number from 0 to " + std::to_string(kGreatestIndex);
}

double IndexFrom(const std::string &text) {
  const std::optional<std::int64_t> index =
      text.size() <= kLongestToken ? WholeNumber(text, 0, kGreatestIndex) : std::nullopt;
  if (!index) throw Failure(kBadInput, IndexExpected() + ", got " + Quote(text));
  return static_cast<double>(*index);
}

// Checks the seed, then PERFEKTGAS_SIMD, then the count, as the command
// line does: a list of seeds first, as its options are read before the
// values.
ParticlesAsked GasOf(const std::string &count, const std::string &seed,
                     const std::string &asked_by) {
  if (IsList(seed)) throw Failure(kBadInput, asked_by + " takes one seed, got " + Quote(seed));
  ParticlesAsked asked;
  asked.seed = seed.empty() ? std::nullopt : std::optional<std::uint32_t>(SeedFrom(seed));
  CheckSimd();
  asked.count = CountFrom(count);
  return asked;
}

void CheckMost(const Tally &size) {
  if (!size.AtMost(kMostParticles)) {
    throw Failure(kBadInput, "at most " + std::to_string(kMostParticles) +
                                 " particles may be written at once, and these would be " +
                                 size.Shown());
  }
}

void CheckBelowCount(const ParticlesAsked &asked) {
  for (const std::uint64_t index : asked.indices) {
    if (index >= static_cast<std::uint64_t>(asked.count)) {
      throw Failure(kBadInput, "the particle's index must be below the count of particles, " +
                                   std::to_string(asked.count) + ", got " + std::to_string(index));
    }
  }
}

}  // namespace

ParticlesAsked ParticlesOf(const ParticleTexts &texts, const std::string &asked_by) {
  ParticlesAsked asked = GasOf(texts.count, texts.seed, asked_by);
  const ValueList list(texts.indices, {"the particle's index", true, IndexFrom});
  CheckMost(list.Size());
  for (const double value : list.Values()) {
    asked.indices.push_back(static_cast<std::uint64_t>(value));
  }
  CheckBelowCount(asked);
  return asked;
}

ParticlesAsked ParticlesOf(const std::string &count, const std::string &seed,
                           const std::int64_t *indices, std::size_t size,
                           const std::string &asked_by) {
  ParticlesAsked asked = GasOf(count, seed, asked_by);
  // As a list's items are read, each in turn, before their number counts.
  for (std::size_t i = 0; i < size; ++i) {
    if (indices[i] < 0 || indices[i] > kGreatestIndex) {
      throw Failure(kBadInput, IndexExpected() + ", got " + Quote(std::to_string(indices[i])));
    }
  }
  CheckMost(Tally(size));
  asked.indices.assign(indices, indices + size);
  CheckBelowCount(asked);
  return asked;
}

void EachParticleOf(const ParticlesAsked &asked, const Controls &controls,
                    const std::function<void(std::uint64_t, const fast::Particle &)> &each) {
  // A few thousand indices at a time, each lot read in ascending order and
  // handed over in its own: indices in any order (a range counting down,
  // say) cost a jump of the generator a stretch of a lot, not one each,
  // and the lot's particles little memory.
  ParticlesAsked lot{asked.count, asked.seed, {}};
  std::vector<fast::Particle> particles;
  for (std::size_t first = 0; first < asked.indices.size(); first += kHandedOverAtOnce) {
    const std::size_t end = std::min(asked.indices.size(), first + kHandedOverAtOnce);
    lot.indices.assign(asked.indices.begin() + static_cast<std::ptrdiff_t>(first),
                       asked.indices.begin() + static_cast<std::ptrdiff_t>(end));
    particles.resize(lot.indices.size());
    EachParticleAt(lot, controls, [&particles](std::size_t row, const fast::Particle &particle) {
      particles[row] = particle;
    });
    for (std::size_t row = 0; row < lot.indices.size(); ++row)
      each(lot.indices[row], particles[row]);
  }
}

void EachParticleOf(const ParticleTexts &texts, const Controls &controls,
                    const std::function<void(std::uint64_t, const fast::Particle &)> &each) {
  EachParticleOf(ParticlesOf(texts, "option " + Quote("--particles")), controls, each);
}

void EachParticleAt(const ParticlesAsked &asked, const Controls &controls,
                    const std::function<void(std::size_t, const fast::Particle &)> &each) {
  const std::vector<std::uint64_t> &indices = asked.indices;
  std::vector<std::size_t> rows(indices.size());
  std::iota(rows.begin(), rows.end(), std::size_t{0});
  if (!std::is_sorted(indices.begin(), indices.end())) {
    std::sort(rows.begin(), rows.end(), [&indices](std::size_t one, std::size_t other) {
      return indices[one] < indices[other];
    });
  }
  // rows[next] is the next row to hand over; each call reads the next
  // stretch of ascending indices, every one asked for and the short gaps
  // between them.
  std::size_t next = 0;
  std::vector<std::uint64_t> read;
  while (next < rows.size()) {
    read.clear();
    for (std::size_t j = next; j < rows.size() && read.size() < kReadAtOnce; ++j) {
      const std::uint64_t index = indices[rows[j]];
      if (!read.empty() && index == read.back()) continue;
      if (!read.empty() && index - read.back() <= kReadThrough) {
        for (std::uint64_t gap = read.back() + 1; gap < index; ++gap) read.push_back(gap);
      }
      read.push_back(index);
    }
    EachParticle(asked.count, asked.seed, read, controls,
                 [&](std::uint64_t index, const fast::Particle &particle) {
                   for (; next < rows.size() && indices[rows[next]] == index; ++next) {
                     each(rows[next], particle);
                   }
                 });
  }
}
