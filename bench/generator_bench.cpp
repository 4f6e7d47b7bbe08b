// The reproduced rand(): values per second of each way to produce them, and
// the cost of a jump to the far end of the largest run.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "generator/generator.h"

namespace {

// Values per lane per call of Lanes::Next: 8 * 1024 values, 32 KiB of
// output, which stays in the first-level cache of the processors this runs on
// so that the generator and not the memory is measured.
constexpr std::size_t kStepsPerCall = 1024;

// 6 * 2147483647 values are drawn at the largest count; a jump this far is
// the dearest a run makes.
constexpr std::uint64_t kFarPosition = 13000000000ull;

void BM_Rand(benchmark::State &state) {
  std::srand(1);
  for (auto _ : state) benchmark::DoNotOptimize(std::rand());
  state.SetItemsProcessed(state.iterations());
}

void BM_StreamNext(benchmark::State &state) {
  const auto g = static_cast<Generator>(state.range(0));
  Stream stream(g, 0);
  // Summed in a loop, as a caller uses it: a barrier after every value would
  // keep the stream's position in memory and measure that instead.
  for (auto _ : state) {
    unsigned sum = 0;
    for (std::size_t i = 0; i < kStepsPerCall; ++i) sum += static_cast<unsigned>(stream.Next());
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kStepsPerCall));
  state.SetLabel(g == Generator::kGlibc ? "glibc" : "msvcrt");
}

void BM_LanesNext(benchmark::State &state) {
  const auto g = static_cast<Generator>(state.range(0));
  const auto path = static_cast<Simd>(state.range(1));
  if (path > WidestSimd()) {
    state.SkipWithError("the processor lacks this path");
    return;
  }
  const std::uint64_t starts[8] = {0, 1000, 2000, 3000, 4000, 5000, 6000, 7000};
  Lanes lanes(g, starts, path);
  // Aligned to a cache line, as a caller's buffer should be.
  alignas(64) static std::uint32_t out[kStepsPerCall * 8];
  for (auto _ : state) {
    lanes.Next(out, kStepsPerCall);
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kStepsPerCall * 8));
  state.SetLabel(std::string(g == Generator::kGlibc ? "glibc" : "msvcrt") + " " + SimdName(path));
}

void BM_StreamJump(benchmark::State &state) {
  const auto g = static_cast<Generator>(state.range(0));
  for (auto _ : state) {
    Stream stream(g, kFarPosition);
    benchmark::DoNotOptimize(stream.Next());
  }
  state.SetLabel(g == Generator::kGlibc ? "glibc" : "msvcrt");
}

void BM_LanesJump(benchmark::State &state) {
  const auto g = static_cast<Generator>(state.range(0));
  std::uint64_t starts[8];
  for (unsigned l = 0; l < 8; ++l) starts[l] = kFarPosition + l * 1000003ull;
  for (auto _ : state) {
    Lanes lanes(g, starts);
    benchmark::DoNotOptimize(&lanes);
  }
  state.SetLabel(g == Generator::kGlibc ? "glibc" : "msvcrt");
}

constexpr auto kGlibc = static_cast<std::int64_t>(Generator::kGlibc);
constexpr auto kMsvcrt = static_cast<std::int64_t>(Generator::kMsvcrt);
constexpr auto kGeneric = static_cast<std::int64_t>(Simd::kGeneric);
constexpr auto kAvx2 = static_cast<std::int64_t>(Simd::kAvx2);
constexpr auto kAvx512 = static_cast<std::int64_t>(Simd::kAvx512);

BENCHMARK(BM_Rand);
BENCHMARK(BM_StreamNext)->Arg(kGlibc)->Arg(kMsvcrt);
BENCHMARK(BM_LanesNext)
    ->Args({kGlibc, kGeneric})
    ->Args({kGlibc, kAvx2})
    ->Args({kGlibc, kAvx512})
    ->Args({kMsvcrt, kGeneric})
    ->Args({kMsvcrt, kAvx2})
    ->Args({kMsvcrt, kAvx512});
BENCHMARK(BM_StreamJump)->Arg(kGlibc)->Arg(kMsvcrt)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LanesJump)->Arg(kGlibc)->Arg(kMsvcrt)->Unit(benchmark::kMicrosecond);

}  // namespace
