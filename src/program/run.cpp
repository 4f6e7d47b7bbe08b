#include "program/run.h"

#include <cstdlib>
#include <new>
#include <string>

#include "platform/processors.h"
#include "program/failure.h"
#include "program/memory_check.h"

namespace {

// The values Recognize took from rand() and their replay.
int taken[kRecognized];
int next_taken = 0;

int TakenThenRand() { return next_taken < kRecognized ? taken[next_taken++] : std::rand(); }

bool Reproduces(Generator generator) {
  Stream stream(generator, 0);
  for (const int value : taken) {
    if (stream.Next() != value) return false;
  }
  return true;
}

}  // namespace

std::optional<Generator> Recognize(std::optional<std::uint32_t> seed) {
  if (Draw != &std::rand) return std::nullopt;
  for (int &value : taken) value = std::rand();
  for (const Generator generator : {Generator::kGlibc, Generator::kMsvcrt}) {
    if (Reproduces(generator)) {
      std::srand(seed.value_or(1));
      return generator;
    }
  }
  if (seed) {
    // A seeded gas is that of srand(seed) for any rand(): nothing taken
    // before counts.
    std::srand(*seed);
    return std::nullopt;
  }
  next_taken = 0;
  Draw = TakenThenRand;
  return std::nullopt;
}

Run::Run(Perfektgas &N, std::optional<std::uint32_t> seed) : N_(N), seed_(seed) {}

void Run::Ensemble() {
  if (const std::optional<Generator> generator = Recognize(seed_)) {
    const unsigned threads = UsableCpus();
    // Recognize started the sequence again from the seed, or from srand(1).
    auto evaluation = std::make_unique<fast::Evaluation>(*generator, threads, seed_.value_or(1));
    if (evaluation->CanVouch()) {
      // Tiny as it is next to the model's, inside a tight memory limit
      // even this is refused rather than killed.
      CheckMemory(buffer, evaluation->MemoryNeeded(), AvailableMemory());
      fast_ = std::move(evaluation);
      fast_->Ensemble(N_);
      return;
    }
  }
  // Refused here, before any array exists, rather than by the kernel
  // midway through a run that was never going to fit.
  CheckMemory(buffer, MemoryNeeded(buffer), AvailableMemory());
  try {
    N_.Print();
  } catch (const std::bad_alloc &) {
    throw Failure(kNoMemory, "could not obtain the " + ReadableSize(MemoryNeeded(buffer)) +
                                 " of memory a run of " + std::to_string(buffer) +
                                 " particles needs");
  }
  N_.RVK();
  N_.VNK();
  N_.RNK();
}

void Run::Push() {
  if (fast_) {
    fast_->Push();
  } else {
    N_.Push();
  }
}

Run::~Run() { N_.DEL(); }
