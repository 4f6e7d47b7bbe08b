#include "fast/kernel.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "fast/binade.h"
#include "fast/summary.h"
#include "fast/vectors.h"
#include "platform/compiler.h"
#include "rules/rules.h"

namespace fast {

namespace {

// Particles of a batch per lane between two refills of the draws: the
// batch's draws, times and entries (about 16 KiB) stay in the first-level
// cache, and the generator's ring is refilled in long runs.
constexpr std::size_t kBatch = 32;

// Particle i is moved at the time after i + 1 additions. Inside one piece
// of the time line that is piece.start + k * piece.step, k counting from the
// piece's first value (TimeLine::Piece::At): a lane whose batch lies in one
// piece forms its times from three numbers, with k + 1 exact as an integer
// below 2^53. The times of a batch, and their reciprocals 1.0 / t that the
// terms of all three axes share, for particle j of the lanes of a half:
struct Times {
  V4d time[kBatch][2];
  V4d reciprocal[kBatch][2];
};

// The times of a batch of `count` particles from particle first[lane] of
// every lane. piece[lane] is moved on to the piece holding the lane's first
// time; a batch that crosses into another piece in some lane takes all its
// times from the time line one by one.
PERFEKTGAS_ALWAYS_INLINE void FormTimes(const TimeLine &line, const std::uint64_t (&first)[kLanes],
                                        std::size_t count, const TimeLine::Piece *(&piece)[kLanes],
                                        Times &times) {
  bool linear = true;
  V4d start[2];
  V4d step[2];
  V4d k[2];
  for (unsigned lane = 0; lane < kLanes; ++lane) {
    const std::uint64_t s = first[lane] + 1;
    if (!piece[lane]->Holds(s)) piece[lane] = &line.PieceAt(s);
    const TimeLine::Piece &at = *piece[lane];
    linear = linear && at.Holds(s + count - 1);
    start[lane / kLanesPerVector][lane % kLanesPerVector] = at.start;
    step[lane / kLanesPerVector][lane % kLanesPerVector] = at.step;
    k[lane / kLanesPerVector][lane % kLanesPerVector] = static_cast<double>(s - at.first);
  }
  for (std::size_t half = 0; half < 2; ++half) {
    if (linear) {
      // Locals, so that k stays in a register rather than going through
      // memory from one particle to the next.
      const V4d from = start[half];
      const V4d by = step[half];
      V4d at = k[half];
      for (std::size_t j = 0; j < count; ++j) {
        times.time[j][half] = from + at * by;
        at += 1.0;
      }
    } else {
      for (std::size_t j = 0; j < count; ++j) {
        for (unsigned lane = 0; lane < kLanesPerVector; ++lane) {
          times.time[j][half][lane] = line.At(first[kLanesPerVector * half + lane] + 1 + j);
        }
      }
    }
    for (std::size_t j = 0; j < count; ++j) times.reciprocal[j][half] = 1.0 / times.time[j][half];
  }
}

// Reduces a batch of draws to table entries as Reduce does:
// entries[axis][j * 8 + lane] is the slot times 10 plus the speed of
// particle j of the lane, each remainder taken as LaneRemainders takes it.
template <bool kAvx2>
PERFEKTGAS_ALWAYS_INLINE void Decode(const Plan &plan, const std::uint32_t *draws,
                                     std::size_t count, std::int32_t (*entries)[kBatch * kLanes]) {
  const V8i position = V8i{} + plan.position;
  for (std::size_t j = 0; j < count; ++j) {
    const std::uint32_t *const drawn = draws + j * kDrawsPerParticle * kLanes;
    V8i speed[3];
    V8i coordinate[3];
    for (std::size_t d = 0; d < 3; ++d) {
      LaneRemainders<kSpeedValues, kAvx2>(*reinterpret_cast<const V8iAt *>(drawn + d * kLanes),
                                          speed[d]);
      LaneRemainders<kPositionValues, kAvx2>(
          *reinterpret_cast<const V8iAt *>(drawn + (3 + d) * kLanes), coordinate[d]);
    }
    const V8i slot_of =
        coordinate[0] + (coordinate[1] + coordinate[2] * kPositionValues) * kPositionValues;
    const V8i on_last = slot_of == position;  // -1 where true
    const V8i slot = ((slot_of & ~on_last) | (kBorrowed & on_last)) * kSpeeds;
    for (int axis = 0; axis < 3; ++axis) {
      *reinterpret_cast<V8iAt *>(entries[axis] + j * kLanes) = slot + speed[axis];
    }
  }
}

// The running summaries of one axis for the eight lanes' current blocks,
// in two halves of four lanes.
struct AxisSummary {
  VectorSummary half[2];
};

// Divides a batch of terms of one axis and half of the lanes as Push
// divides them, and adds them to its summary: for the batch that starts a
// block, whose first term the summary keeps, and where a term cannot be
// decided.
PERFEKTGAS_ALWAYS_INLINE void AddDivided(const Plan &plan, const Walls &walls, int axis,
                                         const std::int32_t *entries, const Times &times,
                                         std::size_t count, bool starts_block, std::size_t half,
                                         VectorSummary &h) {
  const double *const table = plan.table[axis];
  const double across = walls.across[axis];
  const double against = -walls.sign[axis] * kInfinity;
  VectorSummary local = h;
  for (std::size_t j = 0; j < count; ++j) {
    const std::int32_t *const entry = entries + j * kLanes;
    const V4d numerator = {table[entry[0]], table[entry[1]], table[entry[2]], table[entry[3]]};
    V4d x;
    FormPressureTerm(numerator, times.time[j][half], across, x);
    if (starts_block && j == 0) local.first = x;
    AddExact(x, against, local);
  }
  h = local;
}

// The products fl(n * rt) of a batch, which depend on no wall: for the
// vessels of a pass to share. products[axis][j][half].
using Products = V4d[3][kBatch][2];

// Adds the terms of a batch, every axis from kFrom, to the running
// summaries of one vessel: decided from the reciprocals, all axes in one
// pass, where the blocks allow it, and divided otherwise. kShared: the
// products are taken from `products`, formed for every vessel of the pass;
// otherwise from the table and the reciprocals, here.
template <int kFrom, bool kShared>
PERFEKTGAS_ALWAYS_INLINE void AccumulateBatch(const Plan &plan, const Walls &walls,
                                              const std::int32_t (*entries)[kBatch * kLanes],
                                              const Times &times, const Products *products,
                                              std::size_t count, bool starts_block,
                                              AxisSummary *running) {
  for (std::size_t half = 0; half < 2; ++half) {
    const std::int32_t *const at[3] = {entries[0] + kLanesPerVector * half,
                                       entries[1] + kLanesPerVector * half,
                                       entries[2] + kLanesPerVector * half};
    VectorSummary *const h[3] = {&running[0].half[half], &running[1].half[half],
                                 &running[2].half[half]};
    bool done[3] = {false, false, false};
    bool quick = !starts_block;
    for (int axis = kFrom; axis < 3; ++axis) quick = quick && h[axis]->quick;
    if (quick) {
      if constexpr (kShared) {
        AddDecidedBy<kFrom>(
            [&](int axis, std::size_t j, V4d &p) { p = (*products)[axis][j][half]; }, count, h,
            done);
      } else {
        AddDecided<kFrom>(plan, at, times.reciprocal, half, count, h, done);
      }
    }
    for (int axis = kFrom; axis < 3; ++axis) {
      if (!done[axis]) {
        AddDivided(plan, walls, axis, at[axis], times, count, starts_block, half, *h[axis]);
      }
    }
  }
}

// The products of a batch for every axis from `from`.
PERFEKTGAS_ALWAYS_INLINE void FormProducts(const Plan &plan, int from,
                                           const std::int32_t (*entries)[kBatch * kLanes],
                                           const Times &times, std::size_t count,
                                           Products &products) {
  for (int axis = from; axis < 3; ++axis) {
    const double *const table = plan.table[axis];
    for (std::size_t j = 0; j < count; ++j) {
      const std::int32_t *const entry = entries[axis] + j * kLanes;
      for (std::size_t half = 0; half < 2; ++half) {
        const std::int32_t *const e = entry + kLanesPerVector * half;
        const V4d numerator = {table[e[0]], table[e[1]], table[e[2]], table[e[3]]};
        products[axis][j][half] = numerator * times.reciprocal[j][half];
      }
    }
  }
}

// A fresh running summary of every axis from `from` for the blocks of
// `count` particles that start at first[lane], formed for the units the
// plan predicts there for `walls`, with the bounds for deciding their terms.
PERFEKTGAS_ALWAYS_INLINE void StartBlocks(const Plan &plan, const Walls &walls, int from,
                                          const std::uint64_t (&first)[kLanes], std::uint64_t count,
                                          AxisSummary *running) {
  for (int axis = from; axis < 3; ++axis) {
    for (VectorSummary &h : running[axis].half) h.quick = true;
  }
  for (unsigned lane = 0; lane < kLanes; ++lane) {
    const double t_first = plan.line->At(first[lane] + 1);
    const double t_last = plan.line->At(first[lane] + count);
    for (int axis = from; axis < 3; ++axis) {
      const double unit = plan.Predict(walls, axis, first[lane]);
      const Scale scale = ScaleFor(unit, walls.sign[axis]);
      const LaneBound bound = Bound(plan, walls, axis, t_first, t_last, scale.high, scale.low);
      VectorSummary &h = running[axis].half[lane / kLanesPerVector];
      h.unit[lane % kLanesPerVector] = unit;
      h.high[lane % kLanesPerVector] = scale.high;
      h.low[lane % kLanesPerVector] = scale.low;
      h.scaled_area[lane % kLanesPerVector] = bound.scaled_area;
      h.limit[lane % kLanesPerVector] = bound.limit;
      h.quick = h.quick && bound.quick;
    }
  }
}

// The running summaries of block `block` of every lane, into the
// summaries of vessel `vessel` of the chunk.
PERFEKTGAS_ALWAYS_INLINE void FinishBlocks(const Chunk &chunk, std::size_t vessel, int from,
                                           std::uint64_t blocks, std::uint64_t block,
                                           const AxisSummary *running) {
  for (unsigned lane = 0; lane < kLanes; ++lane) {
    BlockSum *const out = chunk.sums + vessel * chunk.stride + (lane * blocks + block) * 3;
    const unsigned half = lane / kLanesPerVector;
    const unsigned at = lane % kLanesPerVector;
    for (int axis = from; axis < 3; ++axis) {
      const VectorSummary &h = running[axis].half[half];
      out[axis] = {h.units[at],    h.unit[at],        h.first[at],
                   h.bad[at] == 0, h.differ[at] == 0, h.spoils[at] != 0};
    }
  }
}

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
// sum counts; kAvx2: the function it is inlined into runs AVX2 code.
template <bool kFirst, bool kAvx2>
PERFEKTGAS_ALWAYS_INLINE void ChunkBody(const Plan &plan, const Walls &walls, const Chunk &chunk) {
  constexpr int kFrom = kFirst ? 0 : 1;
  const std::uint64_t lane_length = LaneLength(chunk);
  if (lane_length == 0) return;
  LaneStarts starts(plan, chunk, lane_length);
  Lanes lanes(plan.generator, starts.draws, plan.generic ? LanesPath::kGeneric : LanesPath::kAuto,
              plan.seed);
  alignas(32) std::uint32_t draws[kDrawsPerParticle * kBatch * kLanes];
  Times times;
  alignas(32) std::int32_t entries[3][kBatch * kLanes];
  const std::uint64_t blocks = BlocksPerLane(plan, lane_length);

  for (std::uint64_t block = 0; block < blocks; ++block) {
    const std::uint64_t from = block * plan.block;
    const std::uint64_t count = std::min(plan.block, lane_length - from);
    std::uint64_t first[kLanes];
    for (unsigned lane = 0; lane < kLanes; ++lane)
      first[lane] = chunk.first + lane * lane_length + from;
    AxisSummary running[3]{};
    StartBlocks(plan, walls, kFrom, first, count, running);
    for (std::uint64_t done = 0; done < count; done += kBatch) {
      const std::size_t batch = std::min<std::uint64_t>(kBatch, count - done);
      lanes.Next(draws, kDrawsPerParticle * batch);
      FormTimes(*plan.line, first, batch, starts.piece, times);
      Decode<kAvx2>(plan, draws, batch, entries);
      AccumulateBatch<kFrom, false>(plan, walls, entries, times, nullptr, batch, done == 0,
                                    running);
      for (std::uint64_t &particle : first) particle += batch;
    }
    FinishBlocks(chunk, 0, kFrom, blocks, block, running);
  }
}

// Running summaries on the heap, at a 32-byte boundary: the AVX2 code moves
// them with aligned moves, while the code for any processor gives their
// vectors no more than 16 bytes of alignment, nor does operator new then.
class AlignedSummaries {
 public:
  explicit AlignedSummaries(std::size_t count)
      : bytes_(new unsigned char[count * sizeof(AxisSummary) + kAlignment]) {
    void *at = bytes_.get();
    std::size_t space = count * sizeof(AxisSummary) + kAlignment;
    at_ =
        static_cast<AxisSummary *>(std::align(kAlignment, count * sizeof(AxisSummary), at, space));
    for (std::size_t i = 0; i < count; ++i) new (at_ + i) AxisSummary{};
  }
  [[nodiscard]] AxisSummary *At() const { return at_; }

 private:
  static constexpr std::size_t kAlignment = 32;  // bytes of a 256-bit vector
  std::unique_ptr<unsigned char[]> bytes_;
  AxisSummary *at_;
};

// Works out every block of a chunk for several vessels in one pass: the
// draws, entries, times, reciprocals and products once, the rest per
// vessel, each as ChunkBody does it alone.
template <bool kAvx2>
PERFEKTGAS_ALWAYS_INLINE void ChunkShared(const Plan &plan, const Walls *walls, std::size_t vessels,
                                          const Chunk &chunk) {
  const std::uint64_t lane_length = LaneLength(chunk);
  if (lane_length == 0) return;
  LaneStarts starts(plan, chunk, lane_length);
  Lanes lanes(plan.generator, starts.draws, plan.generic ? LanesPath::kGeneric : LanesPath::kAuto,
              plan.seed);
  alignas(32) std::uint32_t draws[kDrawsPerParticle * kBatch * kLanes];
  Times times;
  alignas(32) std::int32_t entries[3][kBatch * kLanes];
  Products products;
  const std::uint64_t blocks = BlocksPerLane(plan, lane_length);
  int from = 1;
  for (std::size_t w = 0; w < vessels; ++w) {
    if (walls[w].first_axis) from = 0;
  }
  AlignedSummaries running(3 * vessels);

  for (std::uint64_t block = 0; block < blocks; ++block) {
    const std::uint64_t begin = block * plan.block;
    const std::uint64_t count = std::min(plan.block, lane_length - begin);
    std::uint64_t first[kLanes];
    for (unsigned lane = 0; lane < kLanes; ++lane)
      first[lane] = chunk.first + lane * lane_length + begin;
    for (std::size_t w = 0; w < vessels; ++w) {
      AxisSummary *const mine = running.At() + 3 * w;
      for (int axis = 0; axis < 3; ++axis) mine[axis] = AxisSummary{};
      StartBlocks(plan, walls[w], walls[w].first_axis ? 0 : 1, first, count, mine);
    }
    for (std::uint64_t done = 0; done < count; done += kBatch) {
      const std::size_t batch = std::min<std::uint64_t>(kBatch, count - done);
      lanes.Next(draws, kDrawsPerParticle * batch);
      FormTimes(*plan.line, first, batch, starts.piece, times);
      Decode<kAvx2>(plan, draws, batch, entries);
      FormProducts(plan, from, entries, times, batch, products);
      for (std::size_t w = 0; w < vessels; ++w) {
        AxisSummary *const mine = running.At() + 3 * w;
        if (walls[w].first_axis) {
          AccumulateBatch<0, true>(plan, walls[w], entries, times, &products, batch, done == 0,
                                   mine);
        } else {
          AccumulateBatch<1, true>(plan, walls[w], entries, times, &products, batch, done == 0,
                                   mine);
        }
      }
      for (std::uint64_t &particle : first) particle += batch;
    }
    for (std::size_t w = 0; w < vessels; ++w) {
      FinishBlocks(chunk, w, walls[w].first_axis ? 0 : 1, blocks, block, running.At() + 3 * w);
    }
  }
}

// The same code twice: for any processor, and for x86-64 processors with
// AVX2, whose 256-bit registers hold four doubles. IEEE arithmetic gives the
// same bits either way; only the speed differs.
template <bool kAvx2>
PERFEKTGAS_ALWAYS_INLINE void ChunkEither(const Plan &plan, const Walls *walls, std::size_t vessels,
                                          const Chunk &chunk) {
  if (vessels > 1) {
    ChunkShared<kAvx2>(plan, walls, vessels, chunk);
  } else if (walls->first_axis) {
    ChunkBody<true, kAvx2>(plan, *walls, chunk);
  } else {
    ChunkBody<false, kAvx2>(plan, *walls, chunk);
  }
}

void ChunkGeneric(const Plan &plan, const Walls *walls, std::size_t vessels, const Chunk &chunk) {
  ChunkEither<false>(plan, walls, vessels, chunk);
}

// On x86-64 built by GCC or Clang, Windows included: the build makes every
// vector move there one that needs no alignment (see CMakeLists.txt),
// since the Windows stack is aligned to 16 bytes only. Elsewhere the
// generic code gives the same bits.
#ifdef PERFEKTGAS_X86_64
constexpr bool kAvx2Kernel = true;
PERFEKTGAS_AVX2 PERFEKTGAS_FLATTEN void ChunkAvx2(const Plan &plan, const Walls *walls,
                                                  std::size_t vessels, const Chunk &chunk) {
  ChunkEither<true>(plan, walls, vessels, chunk);
}
#else
constexpr bool kAvx2Kernel = false;
void ChunkAvx2(const Plan &plan, const Walls *walls, std::size_t vessels, const Chunk &chunk) {
  ChunkGeneric(plan, walls, vessels, chunk);
}
#endif

}  // namespace

bool Avx2Kernel() { return kAvx2Kernel; }

void WorkOn(const Plan &plan, const Walls *walls, std::size_t vessels, const Chunk &chunk,
            bool avx2) {
  if (avx2) {
    ChunkAvx2(plan, walls, vessels, chunk);
  } else {
    ChunkGeneric(plan, walls, vessels, chunk);
  }
}

void Replay(const Plan &plan, std::uint64_t first, std::uint64_t count, const Replayed *into,
            std::size_t vessels) {
  // A stream costs a jump: none for no particles.
  if (count == 0 || vessels == 0) return;
  Stream stream(plan.generator, kDrawsPerParticle * first, plan.seed);
  for (std::uint64_t i = first; i < first + count; ++i) {
    const Draws drawn = Reduce(stream);
    const int slot = plan.Slot(drawn);
    const double time = plan.line->At(i + 1);
    for (std::size_t w = 0; w < vessels; ++w) {
      const Replayed &vessel = into[w];
      for (int axis = 0; axis < 3; ++axis) {
        if (vessel.axes[axis]) {
          vessel.sums[axis] =
              plan.Term(*vessel.walls, axis, slot, drawn.speed[axis], time) + vessel.sums[axis];
        }
      }
    }
  }
}

}  // namespace fast
