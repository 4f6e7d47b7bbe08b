#include "study/face.h"

#include <cstdint>
#include <optional>

#include "study/value_text.h"

Row RunSingle(const RunTexts &texts, const Controls &controls) {
  // The seed first, as the command line reads its options before the
  // values.
  const std::optional<std::uint32_t> seed =
      texts.seed.empty() ? std::nullopt : std::optional<std::uint32_t>(SeedFrom(texts.seed));
  CheckSimd();
  const std::int32_t count = CountFrom(texts.count);
  const double first = ExtentFrom(texts.a, "first");
  const double second = ExtentFrom(texts.b, "second");
  const fast::Vessel vessel{first, second, ExtentFrom(texts.c, "third")};
  SingleRun run(count, seed, controls);
  const fast::Ensembled after = run.Ensemble();
  const fast::Pushed pushed = run.Push(vessel);
  Row row{seed.value_or(1), count, vessel.a, vessel.b, vessel.c, pushed.P, pushed.T, pushed.nn};
  row.state = fast::StateOf(after, pushed, vessel);
  return row;
}
