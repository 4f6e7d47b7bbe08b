// A gas's particles by index, as the command line asks for them: the
// values of the model's arrays at any count, without the arrays.
#ifndef PERFEKTGAS_STUDY_PARTICLES_H
#define PERFEKTGAS_STUDY_PARTICLES_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/run.h"
#include "fast/run_state.h"
#include "study/face_types.h"

// The most particles one call writes.
constexpr std::uint64_t kMostParticles = kFaceMostParticles;

// COUNT, --particles' indices and --seed's value (empty: the unseeded gas)
// as the command line gives them. The indices are a list or a range as a
// study's values are (study_values.h): `5`, `0..9`, `0..1000000..1000`,
// `1,7,9`.
struct ParticleTexts {
  std::string count, indices, seed;
};

// The seed, PERFEKTGAS_SIMD (CheckSimd), the count and the indices checked,
// in that order, then each particle handed to each(index, particle) in the
// order of the indices.
// Throws a Failure with kBadInput for a seed or count refused as the
// command line refuses them, an index list of a form not accepted, an
// index that is no whole number from 0 to 2147483646 or not below the
// count, more than kMostParticles indices, or a rand() the program does
// not reproduce (see EachParticle in engine/run.h).
void EachParticleOf(const ParticleTexts &texts, const Controls &controls,
                    const std::function<void(std::uint64_t, const fast::Particle &)> &each);

// The texts checked as EachParticleOf checks them, with its refusals, and
// PERFEKTGAS_SIMD (CheckSimd) after the seed, as the command line checks
// it; before them all, a list or range of seeds refused as the command
// line refuses one beside --particles, naming the caller `asked_by` there
// (`option "--particles"` on the command line).
ParticlesAsked ParticlesOf(const ParticleTexts &texts, const std::string &asked_by);
// The same for indices a face holds as numbers, `size` of them at
// `indices`: each checked as a text of it would be, then their number,
// then each against the count, with the same refusals.
ParticlesAsked ParticlesOf(const std::string &count, const std::string &seed,
                           const std::int64_t *indices, std::size_t size,
                           const std::string &asked_by);

// Each particle asked for handed to each(index, particle) in the order of
// the indices; throws as EachParticle (engine/run.h) does.
void EachParticleOf(const ParticlesAsked &asked, const Controls &controls,
                    const std::function<void(std::uint64_t, const fast::Particle &)> &each);

// As EachParticleOf, for a face that places each where it belongs: each
// particle handed to each(row, particle), `row` its place among
// asked.indices, in ascending order of the indices rather than in theirs,
// so that indices in any order, repeated or a few apart, cost one jump
// of the generator for each stretch of them, not one each.
void EachParticleAt(const ParticlesAsked &asked, const Controls &controls,
                    const std::function<void(std::size_t, const fast::Particle &)> &each);

#endif
