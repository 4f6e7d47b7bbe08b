// The single run behind the door (face.h): its values checked once, as the
// command line checks them, for every face and for the tests that drive the
// engine's own controls.
#ifndef PERFEKTGAS_STUDY_SINGLE_RUN_H
#define PERFEKTGAS_STUDY_SINGLE_RUN_H

#include <cstdint>
#include <optional>
#include <string>

#include "engine/run.h"
#include "study/face_types.h"

// The engine's controls of the door's.
Controls ControlsOf(const FaceControls &face);

// --seed's value (empty: the unseeded gas), then PERFEKTGAS_SIMD, checked
// in that order: what comes before any value of a run. Throws a Failure
// with kBadInput.
std::optional<std::uint32_t> CheckedSeed(const std::string &seed);

// The values of a single run: the seed, PERFEKTGAS_SIMD, COUNT, A, B and C
// checked in that order (a Failure with kBadInput otherwise).
struct SingleValues {
  std::optional<std::uint32_t> seed;
  std::int32_t count = 0;
  fast::Vessel vessel{};
};
SingleValues SingleValuesOf(const ValueTexts &texts);

// The row of a run of `count` particles from `seed` (nothing: seed 1),
// whose ensemble left `after` and whose push in `vessel` left `pushed`,
// with its run state.
Row SingleRow(std::optional<std::uint32_t> seed, std::int32_t count, const fast::Vessel &vessel,
              const fast::Ensembled &after, const fast::Pushed &pushed);

// The single run of `texts` with the engine's own controls (a test's
// model, say). Throws a Failure with kBadInput for a value refused, with
// kNoMemory where the model has to run and its arrays do not fit; Stopped
// when controls.progress says so.
Row RunSingle(const ValueTexts &texts, const Controls &controls);

#endif
