// The operations of the gas model, each timed on its own, driven as the
// engine drives them (Drive: setting the run state costs some twenty
// stores, nothing beside a thousand particles).
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "engine/drive.h"
#include "model/perfektgas.h"
#include "support/reference.h"

namespace {

// An ensemble of state.range(0) particles drawn once and released at the end.
struct Ensemble {
  explicit Ensemble(std::int64_t count) {
    ModelState start;
    start.buffer = static_cast<std::int32_t>(count);
    std::srand(1);
    state =
        Drive(N, start, {&Perfektgas::Print, &Perfektgas::RVK, &Perfektgas::VNK, &Perfektgas::RNK});
    state.a = state.b = state.c = 10;
  }
  ~Ensemble() {
    Drive(N, state, {&Perfektgas::DEL});
    ResetRunState();
  }
  Ensemble(const Ensemble &) = delete;
  Ensemble &operator=(const Ensemble &) = delete;
  // Runs `operation` from the state the ensemble left.
  void Run(Operation operation) { Drive(N, state, {operation}); }
  Perfektgas N;
  ModelState state;  // as the ensemble left it, in the vessel 10 10 10
};

void BM_RVK(benchmark::State &state) {
  Ensemble ensemble(state.range(0));
  for (auto _ : state) ensemble.Run(&Perfektgas::RVK);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_VNK(benchmark::State &state) {
  Ensemble ensemble(state.range(0));
  for (auto _ : state) ensemble.Run(&Perfektgas::VNK);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The collision pass as a loop over all pairs, which the linear pass
// replaces: the measure of its speed-up.
void BM_AllPairs(benchmark::State &state) {
  std::srand(1);
  const reference::Ensemble drawn =
      reference::Draw(static_cast<std::int32_t>(state.range(0)), std::rand);
  for (auto _ : state) benchmark::DoNotOptimize(reference::AllPairs(drawn.v1, drawn.r1));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_RNK(benchmark::State &state) {
  Ensemble ensemble(state.range(0));
  // Each flight from the time the draw started from.
  ensemble.state.t = 0;
  for (auto _ : state) ensemble.Run(&Perfektgas::RNK);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_Push(benchmark::State &state) {
  Ensemble ensemble(state.range(0));
  for (auto _ : state) ensemble.Run(&Perfektgas::Push);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Obtaining and first touching the storage, as a run does, with a pass
// that writes every element of the four arrays.
void BM_PrintAndDEL(benchmark::State &state) {
  ModelState start;
  start.buffer = static_cast<std::int32_t>(state.range(0));
  for (auto _ : state) {
    Perfektgas N;
    Drive(N, start,
          {&Perfektgas::Print, &Perfektgas::RVK, &Perfektgas::VNK, &Perfektgas::RNK,
           &Perfektgas::DEL});
  }
  ResetRunState();
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_RVK)->Arg(1000)->Arg(1000000);
BENCHMARK(BM_VNK)->Arg(1000)->Arg(10000)->Arg(1000000);
// 10,000 particles take most of a second over all pairs, a pass of its own.
BENCHMARK(BM_AllPairs)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RNK)->Arg(1000)->Arg(1000000);
BENCHMARK(BM_Push)->Arg(1000)->Arg(1000000);
BENCHMARK(BM_PrintAndDEL)->Arg(1000000)->Arg(10000000)->Unit(benchmark::kMillisecond);

}  // namespace
