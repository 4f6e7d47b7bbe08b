// The operations of the gas model, each timed on its own.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "model/perfektgas.h"
#include "support/reference.h"

namespace {

// An ensemble of state.range(0) particles drawn once and released at the end.
struct Ensemble {
  explicit Ensemble(std::int64_t count) {
    buffer = static_cast<std::int32_t>(count);
    std::srand(1);
    N.Print();
    N.RVK();
    N.VNK();
    N.RNK();
    a = b = c = 10;
  }
  ~Ensemble() { N.DEL(); }
  Ensemble(const Ensemble &) = delete;
  Ensemble &operator=(const Ensemble &) = delete;
  Perfektgas N;
};

void BM_RVK(benchmark::State &state) {
  Ensemble ensemble(state.range(0));
  for (auto _ : state) ensemble.N.RVK();
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_VNK(benchmark::State &state) {
  Ensemble ensemble(state.range(0));
  for (auto _ : state) ensemble.N.VNK();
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
  for (auto _ : state) {
    t = 0;
    ensemble.N.RNK();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_Push(benchmark::State &state) {
  Ensemble ensemble(state.range(0));
  for (auto _ : state) {
    P1 = P2 = P3 = 0;
    ensemble.N.Push();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Obtaining and first touching the storage, as a run does, with a pass
// that writes every element of the four arrays.
void BM_PrintAndDEL(benchmark::State &state) {
  buffer = static_cast<std::int32_t>(state.range(0));
  for (auto _ : state) {
    Perfektgas N;
    N.Print();
    N.RVK();
    N.VNK();
    N.RNK();
    N.DEL();
  }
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
