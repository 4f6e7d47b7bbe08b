// An exact fast evaluation of a whole run, beside the gas model.
//
// The model keeps four arrays of `buffer` particles and calls rand() six
// times per particle. Neither is needed for the report: after the collision
// pass every particle's velocity depends only on its own draw, its position
// and where the last particle sits (see VNK), the free flight leaves only
// the time and the last particle's length behind, and the pressure sums can
// be formed block by block on worker threads from a replay of the rand()
// stream. This evaluation gives the values the model leaves in its run
// state, to the bit, for every count and vessel, without touching the run
// state: it reads only its start values (StartOf) and hands its results
// back as values. The model stays the readable definition, and the tests
// hold the two against each other.
//
// Its layers, from the ground up: the time line (timeline.h) follows t,
// the block sums (blocksum.h) add a block of terms at once, the plan
// (plan.h) holds the tables every particle's terms come from, and the
// kernel (kernel.h) forms the blocks' summaries, eight lanes at a time,
// deciding each term's rounding from products where term.h's bound allows
// (running_sums.h) and decoding the draws by remainder.h (vectors.h). The
// evaluation ties them together: the plan, the tables, the pool of workers
// and the adding up in order.
#ifndef PERFEKTGAS_FAST_FAST_H
#define PERFEKTGAS_FAST_FAST_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "fast/plan.h"
#include "fast/run_state.h"
#include "fast/tally.h"
#include "fast/timeline.h"
#include "generator/generator.h"
#include "model/perfektgas.h"
#include "platform/cpu_features.h"

namespace fast {

// A vessel's extents along its three axes.
struct Vessel {
  double a, b, c;
};

// What a run reads of the run state besides the count and the vessel: the
// values it starts from.
struct Start {
  double t, dt, m, dlr, ri, v, P1, P2, P3;
  Vektor dr, e;
};

// The run state's values now, N's dr and e included.
Start StartOf(const Perfektgas &N);

// What Print, RVK, VNK and RNK leave of the run state: the same for every
// vessel.
struct Ensembled {
  Vektor dr, e;
  double dlr, v, ri, t;
};

// What Push, Temp and Hit then leave for one vessel.
struct Pushed {
  double t, P1, P2, P3, P, T;
  std::int32_t nn;
};

// The run state a run in `vessel` leaves after Hit: `ensembled` is what
// its gas left, `pushed` what Push, Temp and Hit left in that vessel. The
// guard is the model's own test of ri against the extents, which holds for
// every particle of Push or for none.
RunState StateOf(const Ensembled &ensembled, const Pushed &pushed, const Vessel &vessel);

// One gas, `count` particles drawn from the platform's rand() from its
// start after srand(seed) (srand(1) is also the unseeded start), in any
// number of vessels, without the model's arrays and without the run state:
// every input is an argument, so that several gases can be evaluated side
// by side. Each vessel's results are the very bits its single run by the
// model leaves.
class Gas {
 public:
  // `threads` worker threads compute the pressure sums; 0 or 1, or a gas
  // of a single chunk, computes them on the calling thread.
  Gas(Generator generator, std::uint32_t seed, std::int32_t count, const Start &start,
      unsigned threads);

  // False when the start holds something the evaluation cannot vouch for
  // (a dt or t the time line cannot follow); the model must run then.
  [[nodiscard]] bool CanVouch() const;

  // In place of Print, RVK, VNK and RNK. Needs CanVouch(); needs no memory
  // per particle. The first call does the work.
  const Ensembled &Ensemble();

  // Particles first, first+1, ... first+n-1 (below the count) into
  // out[0..n), each the bits of the model's arrays at its index: without
  // them, at any count. Needs Ensemble. The draws of particle k sit at
  // 6k..6k+5 of the sequence; v2[k], below the last, is what the pair
  // (k, last) wrote, with the e in force at that pair; r2[k] is v2[k]
  // times the time after k+1 additions.
  void Particles(std::uint64_t first, std::uint64_t n, Particle *out);

  // In place of Push, Temp and Hit in each of the `vessels` vessels at
  // `in`, as if each were the only one, into out[0..vessels): in passes
  // over the gas of at most VesselsPerPass() vessels each. Needs Ensemble.
  // Adds to `tally` (when not null) the particles of each chunk summed
  // times the vessels of its pass, as each is summed, and stops there when
  // the tally says so (see tally.h).
  void Push(const Vessel *in, std::size_t vessels, Pushed *out, Tally *tally = nullptr);

  // The most vessels one pass takes: their blocks' summaries, about 12 MiB
  // per vessel at the largest count, within kPassBytes; at least 1.
  [[nodiscard]] std::size_t VesselsPerPass() const;
  // Bytes the evaluation obtains beyond what the program itself holds for
  // a pass of `vessels` vessels: the summaries of the pressure sums'
  // blocks, and the worker threads.
  [[nodiscard]] std::uint64_t MemoryNeeded(std::size_t vessels = 1) const;

  // The chunks of work of a pass: more than one keep several threads busy.
  [[nodiscard]] std::uint64_t Chunks() const;

  // Particles per block of a pressure sum and per chunk of work; tests use
  // small ones to put many boundaries into small runs.
  void SetSizes(std::uint64_t block, std::uint64_t chunk);
  // Fewer vessels per pass than VesselsPerPass would take, at least 1: for
  // tests, to put several passes into small runs.
  void LimitVesselsPerPass(std::size_t most) { most_per_pass_ = std::max<std::size_t>(most, 1); }
  // The vector code to run where the processor has it, in place of the
  // process's (ProcessSimd, PERFEKTGAS_SIMD's choice), so that tests and
  // benchmarks can hold the paths against each other; UseGenericCode: the
  // code for any x86-64 even where AVX2 or AVX-512 code would run.
  void UseSimd(Simd asked) { simd_ = asked; }
  void UseGenericCode() { UseSimd(Simd::kGeneric); }
  // The path Push runs: the one asked for, or the widest below it that the
  // processor has (see KernelPath).
  [[nodiscard]] Simd Path() const;

  // What the pressure sums needed: blocks summed as integers, blocks added
  // term by term, over every vessel. For the benchmarks and tests.
  struct Counts {
    std::uint64_t summed = 0;
    std::uint64_t replayed = 0;
  };
  [[nodiscard]] Counts Blocks() const { return counts_; }

  // Particles per block: a block the summary cannot add is replayed term by
  // term, some 0.1 ms of work, and the summaries, 96 bytes per block, come
  // to 12 MiB per vessel at the largest count.
  static constexpr std::uint64_t kParticlesPerBlock = std::uint64_t{1} << 14;
  // The fewest particles per block, and the blocks a lane is cut into at
  // least until then: a run meets some tens of blocks to replay wherever its
  // sums change binade, most of them early, whatever its count, so a small
  // gas takes smaller blocks, whose replays cost less (a run of 10^6
  // particles spent two thirds of its time replaying blocks of 2^14).
  static constexpr std::uint64_t kFewestPerBlock = 256;
  static constexpr std::uint64_t kBlocksPerLane = 256;
  // Particles per chunk of work: some 20 ms of a worker's time, against
  // 0.3 ms of starting eight lanes of the generator, and 1024 chunks at the
  // largest count, enough to keep any number of cores busy to the end.
  static constexpr std::uint64_t kParticlesPerChunk = std::uint64_t{1} << 21;
  // A gas of at least one such chunk per thread that gives each thread
  // fewer than kChunksPerThread of them takes chunks half as long, down to
  // kFewestPerChunk particles: at
  // 10^8 particles on 15 threads, 48 chunks would keep 3 threads busy for
  // a fourth round while 12 wait (some 3 ms of 27 with the AVX-512 code),
  // where 96 leave at most half as much to the last round.
  static constexpr std::uint64_t kChunksPerThread = 4;
  static constexpr std::uint64_t kFewestPerChunk = std::uint64_t{1} << 19;
  // The summaries of one pass: 20 vessels at the largest count, and with
  // the rest of the program within 256 MiB.
  static constexpr std::uint64_t kPassBytes = std::uint64_t{240} << 20;
  // The most vessels of a pass at any count: their running summaries, 2 KiB
  // each, stay in a core's second-level cache.
  static constexpr std::size_t kMostVesselsPerPass = 64;

 private:
  // The pressure sums cover all particles but the last, in chunks of
  // chunk_, each with a summary per axis for every block of its lanes.
  [[nodiscard]] std::uint64_t Particles() const;
  [[nodiscard]] std::uint64_t SummariesPerChunk() const;

  // One pass: the plan every vessel shares, then the chunks, worked out on
  // the workers and added up in order into each vessel's sums.
  [[nodiscard]] std::unique_ptr<Plan> MakePlan(const TimeLine &line) const;
  void Pass(const Vessel *in, std::size_t vessels, Pushed *out, Tally *tally);
  void Sum(const Plan &plan, const Walls *walls, std::size_t vessels, double (*sums)[3],
           Tally *tally);

  Generator generator_;
  std::uint32_t seed_;
  std::int32_t count_;
  Start start_;
  unsigned threads_;
  std::uint64_t block_;
  std::uint64_t chunk_;
  Simd simd_ = ProcessSimd().simd;
  std::size_t most_per_pass_ = kMostVesselsPerPass;
  Counts counts_;
  bool ensembled_ = false;
  Ensembled after_{};
  // Set by Ensemble for Push.
  Vektor last_r_{0, 0, 0};
  Vektor last_v_{0, 0, 0};
  int last_slot_ = 0;
  Vektor borrowed_{0, 0, 0};  // e of a particle on the last position
  // The last particle whose position differs from the last one's, or -1:
  // a particle on the last position before it borrows its direction,
  // one after it the e its row left.
  std::int64_t differs_ = -1;
};

}  // namespace fast

#endif
