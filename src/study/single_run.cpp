/*
 * Turns the texts of a single run into a checked set of values, runs the engine on them and packs
 * the outcome into a Row. RunSingle makes no SingleRun until SingleValuesOf has accepted the
 * values. ControlsOf stands apart, translating a face's settings for the engine.
 */
#include "study/single_run.h"

#include "study/study.h"
#include "study/value_text.h"

Controls ControlsOf(const FaceControls &face) {
  Controls controls;
  switch (face.generator) {
    case FaceGenerator::kProcess:
      break;
    case FaceGenerator::kLinux:
      controls.generator = Generator::kGlibc;
      break;
    case FaceGenerator::kWindows:
      controls.generator = Generator::kMsvcrt;
      break;
  }
  controls.threads = face.threads;
  controls.progress = face.progress;
  return controls;
}

std::optional<std::uint32_t> CheckedSeed(const std::string &seed) {
  // The seed first, as the command line reads its options before the
  // values.
  const std::optional<std::uint32_t> checked =
      seed.empty() ? std::nullopt : std::optional<std::uint32_t>(SeedFrom(seed));
  CheckSimd();
  return checked;
}

SingleValues SingleValuesOf(const ValueTexts &texts) {
  SingleValues values;
  values.seed = CheckedSeed(texts.seed);
  values.count = CountFrom(texts.count);
  const double first = ExtentFrom(texts.a, "first");
  const double second = ExtentFrom(texts.b, "second");
  values.vessel = {first, second, ExtentFrom(texts.c, "third")};
  return values;
}

Row SingleRow(std::optional<std::uint32_t> seed, std::int32_t count, const fast::Vessel &vessel,
              const fast::Ensembled &after, const fast::Pushed &pushed) {
  // Filled by position in Row's declared order, so reordering its double fields would still
  // compile but mix up the values; state is set next.
  Row row{seed.value_or(1), count, vessel.a, vessel.b, vessel.c, pushed.P, pushed.T, pushed.nn};
  row.state = RowStateOf(fast::StateOf(after, pushed, vessel));
  return row;
}

Row RunSingle(const ValueTexts &texts, const Controls &controls) {
  const SingleValues values = SingleValuesOf(texts);
  SingleRun run(values.count, values.seed, controls);
  // A statement of its own, since C++ leaves argument order open and Push could otherwise run
  // before Ensemble.
  const fast::Ensembled after = run.Ensemble();
  return SingleRow(values.seed, values.count, values.vessel, after, run.Push(values.vessel));
}
