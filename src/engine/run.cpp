#include "engine/run.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <string>
#include <utility>

#include "engine/memory_check.h"
#include "platform/processors.h"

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

unsigned ProcessorsToUse() {
  static const unsigned processors = UsableCpus();
  return processors;
}

namespace {

// A run of a study by the model: every vessel's Push, Temp and Hit on one
// ensemble, from the start values, as its single run would leave them.
fast::Outcome ModelRun(const StudyRun &run, int (*draw)()) {
  ResetRunState();
  Draw = draw;
  if (draw == &std::rand) std::srand(run.seed.value_or(1));
  buffer = run.count;
  CheckMemory(buffer, MemoryNeeded(buffer), AvailableMemory());
  Perfektgas N;
  try {
    N.Print();
  } catch (const std::bad_alloc &) {
    ArraysNotObtained(buffer, MemoryNeeded(buffer));
  }
  // However the run ends, the arrays go with it.
  struct Release {
    Perfektgas &N;
    ~Release() { N.DEL(); }
  } release{N};
  N.RVK();
  N.VNK();
  N.RNK();
  fast::Outcome outcome;
  outcome.ensembled = {N.dr, N.e, dlr, v, ri, t};
  for (const fast::Vessel &vessel : run.vessels) {
    t = outcome.ensembled.t;
    P1 = P2 = P3 = 0;
    a = vessel.a;
    b = vessel.b;
    c = vessel.c;
    N.Push();
    N.Temp();
    N.Hit();
    outcome.pushed.push_back({t, P1, P2, P3, P, T, nn});
  }
  return outcome;
}

// Before: jobs[first, end) are runs the fast evaluation vouches for.
// After: they are moved out, in order, each count and number of vessels
// among them checked once against the memory left; a run that would not
// fit throws its Failure before any of them runs.
std::vector<fast::Job> TakeGroup(std::vector<fast::Job> &jobs, std::size_t first, std::size_t end,
                                 const fast::Start &start, unsigned threads,
                                 const MemoryLeft &left) {
  std::vector<fast::Job> group;
  group.reserve(end - first);
  std::int32_t checked_count = -1;
  std::size_t checked_vessels = 0;
  for (std::size_t i = first; i < end; ++i) {
    if (jobs[i].count != checked_count || jobs[i].vessels.size() != checked_vessels) {
      checked_count = jobs[i].count;
      checked_vessels = jobs[i].vessels.size();
      const fast::Gas gas(jobs[i].generator, jobs[i].seed, checked_count, start, threads);
      CheckMemory(checked_count, gas.MemoryNeeded(std::min(checked_vessels, gas.VesselsPerPass())),
                  left);
    }
    group.push_back(std::move(jobs[i]));
  }
  return group;
}

}  // namespace

void EvaluateRuns(const std::vector<StudyRun> &runs,
                  const std::function<void(std::size_t, fast::Outcome &)> &done) {
  // A Draw pointed elsewhere than std::rand is the caller's own sequence
  // (see Recognize): kept, and the model's.
  int (*const draw)() = Draw;
  ResetRunState();
  Draw = draw;
  const Perfektgas start_of_run;
  const fast::Start start = fast::StartOf(start_of_run);
  const std::optional<Generator> generator = Recognize(1);
  std::vector<fast::Job> jobs;
  if (generator) {
    for (const StudyRun &run : runs) {
      jobs.push_back({*generator, run.seed.value_or(1), run.count, run.vessels});
    }
  }
  // Whether the fast evaluation can vouch for a run, and what it needs,
  // depend on the count (and the vessels of a pass) alone: told once for
  // the runs of one count in a row, which a study's runs mostly are.
  std::int32_t told_count = -1;
  bool vouched = false;
  const auto fast = [&](std::size_t index) {
    if (!generator) return false;
    if (jobs[index].count != told_count) {
      told_count = jobs[index].count;
      vouched = fast::CanVouch(jobs[index], start);
    }
    return vouched;
  };
  const unsigned threads = ProcessorsToUse();
  // The fast evaluation's memory, read once for the study: it needs little.
  const MemoryLeft left = AvailableMemory();
  for (std::size_t index = 0; index < runs.size();) {
    if (!fast(index)) {
      fast::Outcome outcome = ModelRun(runs[index], draw);
      ResetRunState();
      Draw = draw;
      done(index, outcome);
      ++index;
      continue;
    }
    // The runs the fast evaluation takes, up to the next one it does not.
    std::size_t end = index;
    while (end < runs.size() && fast(end)) ++end;
    std::vector<fast::Job> group = TakeGroup(jobs, index, end, start, threads, left);
    const std::size_t first = index;
    fast::EvaluateJobs(group, start, threads,
                       [&](std::size_t i, fast::Outcome &outcome) { done(first + i, outcome); });
    index = end;
  }
  ResetRunState();
  Draw = draw;
}

Run::Run(Perfektgas &N, std::optional<std::uint32_t> seed) : N_(N), seed_(seed) {}

void Run::Ensemble() {
  if (const std::optional<Generator> generator = Recognize(seed_)) {
    const unsigned threads = ProcessorsToUse();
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
    ArraysNotObtained(buffer, MemoryNeeded(buffer));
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
