// An exact fast evaluation of a whole run, beside the gas model.
//
// The model keeps four arrays of `buffer` particles and calls rand() six
// times per particle. Neither is needed for the report: after the collision
// pass every particle's velocity depends only on its own draw, its position
// and where the last particle sits (see VNK), the free flight leaves only
// the time and the last particle's length behind, and the pressure sums can
// be formed block by block on worker threads from a replay of the rand()
// stream. This evaluation leaves the run state exactly as the model leaves
// it, to the bit, for every count and vessel; the model stays the readable
// definition, and the tests hold the two against each other.
//
// Its layers, from the ground up: the time line (timeline.h) follows t,
// the block sums (blocksum.h) add a block of terms at once, the plan
// (plan.h) holds the tables every particle's terms come from, and the
// kernel (kernel.h) forms the blocks' summaries, eight lanes at a time,
// deciding each term's rounding from products where term.h's bound allows
// (summary.h) and decoding the draws by remainder.h (vectors.h). The
// evaluation ties them together: the plan, the tables, the pool of workers
// and the adding up in order.
#ifndef PERFEKTGAS_FAST_FAST_H
#define PERFEKTGAS_FAST_FAST_H

#include <cstdint>
#include <memory>

#include "fast/plan.h"
#include "fast/timeline.h"
#include "generator/generator.h"
#include "model/perfektgas.h"

namespace fast {

// The whole run without the model's arrays, for draws that come from the
// platform's rand() from its start after srand(seed) (srand(1) is also the
// unseeded start).
class Evaluation {
 public:
  // `threads` worker threads compute the pressure sums; 0 computes them on
  // the calling thread.
  Evaluation(Generator generator, unsigned threads, std::uint32_t seed = 1);

  // CanVouch() is false when the run state holds something the evaluation
  // cannot vouch for (a dt or t the time line cannot follow); the model
  // must run then. Needs `buffer` read.
  [[nodiscard]] bool CanVouch() const;

  // In place of Print, RVK, VNK and RNK: leaves N.dr, N.e, dlr, v, t and ri
  // as they leave them, and needs no memory per particle. Needs CanVouch().
  void Ensemble(Perfektgas &N);

  // In place of Push: needs Ensemble and a, b, c read; leaves t, P1, P2,
  // P3 and P as Push leaves them. Reports its progress to Progress.
  void Push();

  // Bytes the evaluation obtains beyond what the program itself holds: the
  // summaries of the pressure sums' blocks, and the worker threads. About
  // 16 MiB at the largest count. Needs `buffer` read.
  [[nodiscard]] std::uint64_t MemoryNeeded() const;

  // Particles per block of a pressure sum and per chunk of work; tests use
  // small ones to put many boundaries into small runs.
  void SetSizes(std::uint64_t block, std::uint64_t chunk);
  // The code for any x86-64 even where AVX2 code would run, so that tests
  // can hold the two against each other.
  void UseGenericCode() { generic_ = true; }
  // Whether Push runs the AVX2 chunk kernel: where the processor has AVX2,
  // unless UseGenericCode was called.
  [[nodiscard]] bool Avx2() const;

  // What the pressure sums needed: blocks summed as integers, blocks added
  // term by term. For the benchmarks and tests.
  struct Counts {
    std::uint64_t summed = 0;
    std::uint64_t replayed = 0;
  };
  [[nodiscard]] Counts Blocks() const { return counts_; }

  // Particles per block: a block the summary cannot add is replayed term by
  // term, some 0.1 ms of work, and the summaries, 96 bytes per block, come
  // to 12 MiB at the largest count.
  static constexpr std::uint64_t kParticlesPerBlock = std::uint64_t{1} << 14;
  // Particles per chunk of work: some 20 ms of a worker's time, against
  // 0.3 ms of starting eight lanes of the generator, and 1024 chunks at the
  // largest count, enough to keep any number of cores busy to the end.
  static constexpr std::uint64_t kParticlesPerChunk = std::uint64_t{1} << 21;

 private:
  // The pressure sums cover all particles but the last, in chunks of
  // chunk_, each with a summary per axis for every block of its lanes.
  static std::uint64_t Particles();
  [[nodiscard]] std::uint64_t Chunks() const;
  [[nodiscard]] std::uint64_t SummariesPerChunk() const;

  // The steps of Push: what every chunk shares, then the chunks, worked
  // out on the workers and added up in order into `sums`.
  [[nodiscard]] std::unique_ptr<Plan> MakePlan(const TimeLine &line) const;
  void Sum(const Plan &plan, double (&sums)[3]);

  Generator generator_;
  unsigned threads_;
  std::uint32_t seed_;
  std::uint64_t block_ = kParticlesPerBlock;
  std::uint64_t chunk_ = kParticlesPerChunk;
  bool generic_ = false;
  Counts counts_;
  // Set by Ensemble for Push.
  Vektor last_r_{0, 0, 0};
  Vektor last_v_{0, 0, 0};
  int last_slot_ = 0;
  Vektor borrowed_{0, 0, 0};  // e of a particle on the last position
};

}  // namespace fast

#endif
