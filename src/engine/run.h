// One run of the gas: by the fast evaluation wherever it can vouch for the
// draws, by the model otherwise. Either way the run state ends the same.
#ifndef PERFEKTGAS_ENGINE_RUN_H
#define PERFEKTGAS_ENGINE_RUN_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "fast/fast.h"
#include "fast/jobs.h"
#include "generator/generator.h"
#include "model/perfektgas.h"

// Tells whose rand() `draw` is by its first values, compared with each
// reproduction. Afterwards the draws start again: from srand(seed) when a
// seed is given, whatever the generator; without one, for a recognized
// generator by srand(1) (the unseeded sequence is that of srand(1)), and
// for any other Draw replays the values taken before it goes on with
// std::rand, so that the model sees the very sequence rand() gives.
// Only std::rand is ever recognized: a Draw pointed elsewhere is the
// caller's own sequence, and no seed touches it.
std::optional<Generator> Recognize(std::optional<std::uint32_t> seed = std::nullopt);

// Values compared by Recognize, enough that another generator agrees with
// neither reproduction only by a vanishing chance.
constexpr int kRecognized = 64;

// The processors the program may use, read once per process (the affinity
// mask and, on Linux, the control groups' quotas): every run after the
// first takes the same number.
unsigned ProcessorsToUse();

// One run of a study: a gas of `count` particles (from srand(seed), or the
// unseeded gas without one), in each of `vessels`.
struct StudyRun {
  std::int32_t count = 0;
  std::optional<std::uint32_t> seed;
  std::vector<fast::Vessel> vessels;
};

// Evaluates every run, each from the run state's start values, and hands
// its results, one fast::Pushed per vessel, to done(index, outcome) on the
// calling thread in the order of the runs, as each run and every one before
// it is done. Where rand() is a generator the fast evaluation reproduces,
// runs go through it, small ones side by side (see fast::EvaluateJobs);
// otherwise each goes through the model, one at a time, and a run whose
// arrays do not fit throws a Failure with kNoMemory. Either way every
// result has the bits of the run's single run, whatever the number of
// processors. A Draw pointed elsewhere than std::rand (a test's own
// sequence) is no generator the fast evaluation knows: the model's runs
// draw from it in turn, and no seed touches it. Leaves the run state at its
// start values, Draw as it was. An exception from `done` ends the study and
// is thrown on.
void EvaluateRuns(const std::vector<StudyRun> &runs,
                  const std::function<void(std::size_t, fast::Outcome &)> &done);

class Run {
 public:
  // `N` is the dialogue's ensemble, held for the whole run; `seed`, when
  // given, chooses the gas of srand(seed) in place of the unseeded one.
  explicit Run(Perfektgas &N, std::optional<std::uint32_t> seed = std::nullopt);
  // The model's arrays back, if Ensemble obtained them: however the run
  // ends, they go with it.
  ~Run();
  Run(const Run &) = delete;
  Run &operator=(const Run &) = delete;

  // Needs `buffer` read. Leaves the state that Print, RVK, VNK and RNK
  // leave. The model's run checks first that its arrays fit in memory and
  // throws a Failure with kNoMemory when they do not, or cannot be had; the
  // fast one needs no memory per particle and refuses no count.
  void Ensemble();
  // Needs Ensemble and a, b, c read. Leaves what Push leaves.
  void Push();

  [[nodiscard]] bool Fast() const { return fast_ != nullptr; }

 private:
  Perfektgas &N_;
  std::optional<std::uint32_t> seed_;
  std::unique_ptr<fast::Evaluation> fast_;
};

#endif
