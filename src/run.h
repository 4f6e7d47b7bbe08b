// One run of the gas: by the fast evaluation wherever it can vouch for the
// draws, by the model otherwise. Either way the run state ends the same.
#ifndef PERFEKTGAS_RUN_H
#define PERFEKTGAS_RUN_H

#include <memory>
#include <optional>

#include "fast.h"
#include "generator.h"
#include "perfektgas.h"

// Tells whose rand() `draw` is by its first values, compared with each
// reproduction. Afterwards the draws start again from the beginning: for a
// recognized generator by srand(1) (the unseeded sequence is that of
// srand(1)); for any other, Draw replays the values taken before it goes
// on with std::rand, so the model sees the very sequence rand() gives.
// Only std::rand is ever recognized: a Draw pointed elsewhere is the
// caller's own sequence.
std::optional<Generator> Recognize();

// Values compared by Recognize, enough that another generator agrees with
// neither reproduction only by a vanishing chance.
constexpr int kRecognized = 64;

class Run {
 public:
  // `N` is the dialogue's ensemble, held for the whole run.
  explicit Run(Perfektgas &N);

  // Needs `buffer` read. Leaves the state that Print, RVK, VNK and RNK
  // leave. The model's run checks first that its arrays fit in memory and
  // throws a Failure with kNoMemory when they do not, or cannot be had; the
  // fast one needs no memory per particle and refuses no count.
  void Ensemble();
  // Needs Ensemble and a, b, c read. Leaves what Push leaves.
  void Push();
  // The model's arrays back; safe whatever happened before.
  void Release();

  [[nodiscard]] bool Fast() const { return fast_ != nullptr; }

 private:
  Perfektgas &N_;
  std::unique_ptr<fast::Evaluation> fast_;
};

#endif
