#include "fast/kernel.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

#include "fast/batch.h"
#include "fast/plan.h"
#include "fast/timeline.h"
#include "generator/generator.h"
#include "platform/compiler.h"
#include "platform/cpu_features.h"
#include "rules/rules.h"

namespace fast {

namespace {

// The generator's lanes and the time line's pieces at the start of a
// chunk's lanes.
struct LaneStarts {
  std::uint64_t draws[kLanes];
  const TimeLine::Piece *piece[kLanes];

  LaneStarts(const Plan &plan, const Chunk &chunk, std::uint64_t lane_length) {
    for (unsigned lane = 0; lane < kLanes; ++lane) {
      draws[lane] = kDrawsPerParticle * (chunk.first + lane * lane_length);
      piece[lane] = &plan.line->PieceAt(chunk.first + lane * lane_length + 1);
    }
  }
};

// Works out every block of a chunk for one vessel. kFirst: the first-axis
// sum counts; kSimd: the code the function it is inlined into runs.
template <bool kFirst, Simd kSimd>
PERFEKTGAS_ALWAYS_INLINE void ChunkBody(const Plan &plan, const Walls &walls, const Chunk &chunk) {
  using W = Width<kSimd>;
  constexpr int kFrom = kFirst ? 0 : 1;
  const std::uint64_t lane_length = LaneLength(chunk);
  if (lane_length == 0) return;
  LaneStarts starts(plan, chunk, lane_length);
  Lanes lanes(plan.generator, starts.draws, kSimd, plan.seed);
  alignas(64) std::uint32_t draws[kDrawsPerParticle * kBatch * kLanes];
  Times<W> times;
  alignas(64) std::int32_t entries[3][kBatch * kLanes];
  const std::uint64_t blocks = BlocksPerLane(plan, lane_length);

  for (std::uint64_t block = 0; block < blocks; ++block) {
    const std::uint64_t from = block * plan.block;
    const std::uint64_t count = std::min(plan.block, lane_length - from);
    std::uint64_t first[kLanes];
    for (unsigned lane = 0; lane < kLanes; ++lane)
      first[lane] = chunk.first + lane * lane_length + from;
    AxisSummary<W> running[3]{};
    StartBlocks<W>(plan, walls, kFrom, first, count, running);
    for (std::uint64_t done = 0; done < count; done += kBatch) {
      const std::size_t batch = std::min<std::uint64_t>(kBatch, count - done);
      lanes.Next(draws, kDrawsPerParticle * batch);
      FormTimes<W>(*plan.line, first, batch, starts.piece, times);
      Decode<kSimd>(plan, draws, batch, entries);
      AccumulateBatch<kFrom, false, W>(plan, walls, entries, times, nullptr, batch, done == 0,
                                       running);
      for (std::uint64_t &particle : first) particle += batch;
    }
    FinishBlocks<W>(chunk, 0, kFrom, blocks, block, running);
  }
}

// Running summaries on the heap, at a 64-byte boundary: the AVX2 and
// AVX-512 code moves them with aligned moves, while the code for any
// processor gives their vectors no more than 16 bytes of alignment, nor
// does operator new then.
template <class W>
class AlignedSummaries {
 public:
  explicit AlignedSummaries(std::size_t count)
      : bytes_(new unsigned char[count * sizeof(AxisSummary<W>) + kAlignment]) {
    void *at = bytes_.get();
    std::size_t space = count * sizeof(AxisSummary<W>) + kAlignment;
    at_ = static_cast<AxisSummary<W> *>(
        std::align(kAlignment, count * sizeof(AxisSummary<W>), at, space));
    for (std::size_t i = 0; i < count; ++i) new (at_ + i) AxisSummary<W>{};
  }
  [[nodiscard]] AxisSummary<W> *At() const { return at_; }

 private:
  static constexpr std::size_t kAlignment = 64;  // bytes of a 512-bit vector
  std::unique_ptr<unsigned char[]> bytes_;
  AxisSummary<W> *at_;
};

// Works out every block of a chunk for several vessels in one pass: the
// draws, entries, times, reciprocals and products once, the rest per
// vessel, each as ChunkBody does it alone.
template <Simd kSimd>
PERFEKTGAS_ALWAYS_INLINE void ChunkShared(const Plan &plan, const Walls *walls, std::size_t vessels,
                                          const Chunk &chunk) {
  using W = Width<kSimd>;
  const std::uint64_t lane_length = LaneLength(chunk);
  if (lane_length == 0) return;
  LaneStarts starts(plan, chunk, lane_length);
  Lanes lanes(plan.generator, starts.draws, kSimd, plan.seed);
  alignas(64) std::uint32_t draws[kDrawsPerParticle * kBatch * kLanes];
  Times<W> times;
  alignas(64) std::int32_t entries[3][kBatch * kLanes];
  Products<W> products;
  const std::uint64_t blocks = BlocksPerLane(plan, lane_length);
  int from = 1;
  for (std::size_t w = 0; w < vessels; ++w) {
    if (walls[w].first_axis) from = 0;
  }
  AlignedSummaries<W> running(3 * vessels);

  for (std::uint64_t block = 0; block < blocks; ++block) {
    const std::uint64_t begin = block * plan.block;
    const std::uint64_t count = std::min(plan.block, lane_length - begin);
    std::uint64_t first[kLanes];
    for (unsigned lane = 0; lane < kLanes; ++lane)
      first[lane] = chunk.first + lane * lane_length + begin;
    for (std::size_t w = 0; w < vessels; ++w) {
      AxisSummary<W> *const mine = running.At() + 3 * w;
      for (int axis = 0; axis < 3; ++axis) mine[axis] = AxisSummary<W>{};
      StartBlocks<W>(plan, walls[w], walls[w].first_axis ? 0 : 1, first, count, mine);
    }
    for (std::uint64_t done = 0; done < count; done += kBatch) {
      const std::size_t batch = std::min<std::uint64_t>(kBatch, count - done);
      lanes.Next(draws, kDrawsPerParticle * batch);
      FormTimes<W>(*plan.line, first, batch, starts.piece, times);
      Decode<kSimd>(plan, draws, batch, entries);
      FormProducts<W>(plan, from, entries, times, batch, products);
      for (std::size_t w = 0; w < vessels; ++w) {
        AxisSummary<W> *const mine = running.At() + 3 * w;
        if (walls[w].first_axis) {
          AccumulateBatch<0, true, W>(plan, walls[w], entries, times, &products, batch, done == 0,
                                      mine);
        } else {
          AccumulateBatch<1, true, W>(plan, walls[w], entries, times, &products, batch, done == 0,
                                      mine);
        }
      }
      for (std::uint64_t &particle : first) particle += batch;
    }
    for (std::size_t w = 0; w < vessels; ++w) {
      FinishBlocks<W>(chunk, w, walls[w].first_axis ? 0 : 1, blocks, block, running.At() + 3 * w);
    }
  }
}

// The same code three times: for any processor, and for x86-64 processors
// with AVX2, whose 256-bit registers hold four doubles, or with AVX-512,
// whose 512-bit registers hold eight. IEEE arithmetic gives the same bits
// either way; only the speed differs.
template <Simd kSimd>
PERFEKTGAS_ALWAYS_INLINE void ChunkEither(const Plan &plan, const Walls *walls, std::size_t vessels,
                                          const Chunk &chunk) {
  if (vessels > 1) {
    ChunkShared<kSimd>(plan, walls, vessels, chunk);
  } else if (walls->first_axis) {
    ChunkBody<true, kSimd>(plan, *walls, chunk);
  } else {
    ChunkBody<false, kSimd>(plan, *walls, chunk);
  }
}

void ChunkGeneric(const Plan &plan, const Walls *walls, std::size_t vessels, const Chunk &chunk) {
  ChunkEither<Simd::kGeneric>(plan, walls, vessels, chunk);
}

// On x86-64 built by GCC or Clang, Windows included: the build makes every
// vector move there one that needs no alignment (see CMakeLists.txt),
// since the Windows stack is aligned to 16 bytes only. Elsewhere the
// generic code gives the same bits.
#ifdef PERFEKTGAS_X86_64
constexpr Simd kWidestKernel = Simd::kAvx512;
PERFEKTGAS_AVX2 PERFEKTGAS_FLATTEN void ChunkAvx2(const Plan &plan, const Walls *walls,
                                                  std::size_t vessels, const Chunk &chunk) {
  ChunkEither<Simd::kAvx2>(plan, walls, vessels, chunk);
}
PERFEKTGAS_AVX512 PERFEKTGAS_FLATTEN void ChunkAvx512(const Plan &plan, const Walls *walls,
                                                      std::size_t vessels, const Chunk &chunk) {
  ChunkEither<Simd::kAvx512>(plan, walls, vessels, chunk);
}
#else
constexpr Simd kWidestKernel = Simd::kGeneric;
void ChunkAvx2(const Plan &plan, const Walls *walls, std::size_t vessels, const Chunk &chunk) {
  ChunkGeneric(plan, walls, vessels, chunk);
}
void ChunkAvx512(const Plan &plan, const Walls *walls, std::size_t vessels, const Chunk &chunk) {
  ChunkGeneric(plan, walls, vessels, chunk);
}
#endif

}  // namespace

Simd KernelPath(Simd asked) { return std::min({asked, kWidestKernel, WidestSimd()}); }

void WorkOn(const Plan &plan, const Walls *walls, std::size_t vessels, const Chunk &chunk) {
  switch (plan.simd) {
    case Simd::kAvx512:
      ChunkAvx512(plan, walls, vessels, chunk);
      return;
    case Simd::kAvx2:
      ChunkAvx2(plan, walls, vessels, chunk);
      return;
    case Simd::kGeneric:
      break;
  }
  ChunkGeneric(plan, walls, vessels, chunk);
}

void Replay(const Plan &plan, std::uint64_t first, std::uint64_t count, const Replayed *into,
            std::size_t vessels) {
  // A stream costs a jump: none for no particles.
  if (count == 0 || vessels == 0) return;
  Stream stream(plan.generator, kDrawsPerParticle * first, plan.seed);
  // A batch of particles at a time: their draws reduced to entries and
  // their times first, then each sum's terms, divided four at a time, then
  // added to it in order. Each sum sees its terms in the order of the
  // particles, as one by one, and no term depends on another sum: the same
  // bits, with the divisions no longer waiting between the additions.
  constexpr std::size_t kReplayBatch = 64;
  std::int32_t entries[3][kReplayBatch];
  alignas(32) double times[kReplayBatch];
  alignas(32) double terms[kReplayBatch];
  for (std::uint64_t done = 0; done < count; done += kReplayBatch) {
    const std::size_t batch = std::min<std::uint64_t>(kReplayBatch, count - done);
    for (std::size_t k = 0; k < batch; ++k) {
      const Draws drawn = Reduce(stream);
      const int slot = plan.Slot(drawn);
      for (int axis = 0; axis < 3; ++axis) entries[axis][k] = slot * kSpeeds + drawn.speed[axis];
      times[k] = plan.line->At(first + done + k + 1);
    }
    for (std::size_t w = 0; w < vessels; ++w) {
      const Replayed &vessel = into[w];
      for (int axis = 0; axis < 3; ++axis) {
        if (!vessel.axes[axis]) continue;
        const double *const table = plan.table[axis];
        const double across = vessel.walls->across[axis];
        std::size_t k = 0;
        for (; k + 4 <= batch; k += 4) {
          const std::int32_t *const e = entries[axis] + k;
          const V4d numerator = {table[e[0]], table[e[1]], table[e[2]], table[e[3]]};
          V4d term;
          FormPressureTerm(numerator, *reinterpret_cast<const V4dAt *>(times + k), across, term);
          *reinterpret_cast<V4dAt *>(terms + k) = term;
        }
        for (; k < batch; ++k) terms[k] = PressureTerm(table[entries[axis][k]], times[k], across);
        double sum = vessel.sums[axis];
        for (k = 0; k < batch; ++k) sum = terms[k] + sum;
        vessel.sums[axis] = sum;
      }
    }
  }
}

}  // namespace fast
