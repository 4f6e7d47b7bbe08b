// A gas's particles by index, as the command line asks for them: the
// values of the model's arrays at any count, without the arrays.
#ifndef PERFEKTGAS_STUDY_PARTICLES_H
#define PERFEKTGAS_STUDY_PARTICLES_H

#include <cstdint>
#include <functional>
#include <string>

#include "engine/run.h"
#include "fast/run_state.h"

// The most particles one call writes.
constexpr std::uint64_t kMostParticles = 1000000;

// COUNT, --particles' indices and --seed's value (empty: the unseeded gas)
// as the command line gives them. The indices are a list or a range as a
// study's values are (study_values.h): `5`, `0..9`, `0..1000000..1000`,
// `1,7,9`.
struct ParticleTexts {
  std::string count, indices, seed;
};

// The seed, PERFEKTGAS_SIMD, the count and the indices checked, in that order, then each
// particle handed to each(index, particle) in the order of the indices.
// Throws a Failure with kBadInput for a seed or count refused as the
// command line refuses them, an index list of a form not accepted, an
// index that is no whole number from 0 to 2147483646 or not below the
// count, more than kMostParticles indices, or a rand() the program does
// not reproduce (see EachParticle in engine/run.h).
void EachParticleOf(const ParticleTexts &texts, const Controls &controls,
                    const std::function<void(std::uint64_t, const fast::Particle &)> &each);

#endif
