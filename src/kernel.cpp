#include "kernel.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "binade.h"
#include "vectors.h"

namespace fast {

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Particles of a batch per lane between two refills of the draws: the
// batch's draws, times and entries (about 16 KiB) stay in the first-level
// cache, and the generator's ring is refilled in long runs.
constexpr std::size_t kBatch = 32;

// Lanes per vector of doubles: the lanes are worked on in two halves.
constexpr unsigned kHalf = 4;

// Particle i is moved at the time after i + 1 additions. Inside one piece
// of the time line that is piece.start + k * piece.step, k counting from the
// piece's first value: a batch of a lane whose times lie in one piece takes
// them from three numbers, start, step and the k of its first particle.
struct Steps {
  V4d start[2];
  V4d step[2];
  V4d k[2];  // integers below 2^53, so k + 1 is exact
};

// The times of a batch in one piece per lane, as a vector of four lanes
// for particle j after Next has been called j times: TimeLine::Piece::At.
class LinearTimes {
 public:
  LinearTimes(const Steps &steps, std::size_t half)
      : start_(steps.start[half]), step_(steps.step[half]), k_(steps.k[half]) {}
  // An out parameter, not a return value: a returned vector would have an
  // ABI that depends on whether AVX is enabled (always inlined, it has none).
  __attribute__((always_inline)) void Next(V4d &time) {
    time = start_ + k_ * step_;
    k_ += 1.0;
  }

 private:
  V4d start_, step_, k_;
};

// The times of a batch written out, times[j * 8 + lane], for a batch that
// crosses from one piece into another in some lane.
class WrittenTimes {
 public:
  WrittenTimes(const double *times, std::size_t half) : at_(times + kHalf * half) {}
  __attribute__((always_inline)) void Next(V4d &time) {
    time = *reinterpret_cast<const V4dAt *>(at_);
    at_ += kLanes;
  }

 private:
  const double *at_;
};

// For a batch of `count` particles from particle first[lane] of every lane:
// moves piece[lane] on to the piece holding the lane's first time and
// returns true with `steps` set when every lane's times lie in its piece;
// otherwise writes the times out, times[j * 8 + lane], and returns false.
inline __attribute__((always_inline)) bool BatchTimes(const TimeLine &line,
                                                      const std::uint64_t (&first)[kLanes],
                                                      std::size_t count,
                                                      const TimeLine::Piece *(&piece)[kLanes],
                                                      Steps &steps, double *times) {
  bool linear = true;
  for (unsigned lane = 0; lane < kLanes; ++lane) {
    const std::uint64_t s = first[lane] + 1;
    if (!piece[lane]->Holds(s)) piece[lane] = &line.PieceAt(s);
    const TimeLine::Piece &at = *piece[lane];
    linear = linear && at.Holds(s + count - 1);
    steps.start[lane / kHalf][lane % kHalf] = at.start;
    steps.step[lane / kHalf][lane % kHalf] = at.step;
    steps.k[lane / kHalf][lane % kHalf] = static_cast<double>(s - at.first);
  }
  if (linear) return true;
  for (unsigned lane = 0; lane < kLanes; ++lane) {
    for (std::size_t j = 0; j < count; ++j) {
      times[j * kLanes + lane] = line.At(first[lane] + 1 + j);
    }
  }
  return false;
}

// Reduces a batch of draws to table entries as Reduce does:
// entries[axis][j * 8 + lane] is the slot times 10 plus the speed of
// particle j of the lane. Every draw is taken mod 10 first (see Tens);
// since 5 divides 10, a draw mod 5 is that remainder mod 5: the remainder
// less 5 where it is 5 or more.
template <bool kAvx2>
__attribute__((always_inline)) inline void Decode(const Plan &plan, const std::uint32_t *draws,
                                                  std::size_t count,
                                                  std::int32_t (*entries)[kBatch * kLanes]) {
  const V8i position = V8i{} + plan.position;
  for (std::size_t j = 0; j < count; ++j) {
    const std::uint32_t *const drawn = draws + kDrawsPerParticle * kLanes * j;
    V8i digit[kDrawsPerParticle];
    for (int d = 0; d < kDrawsPerParticle; ++d) {
      Tens<kAvx2>(*reinterpret_cast<const V8iAt *>(drawn + kLanes * d), digit[d]);
    }
    V8i coordinate[3];
    for (int d = 0; d < 3; ++d) {
      const V8i &remainder = digit[3 + d];
      coordinate[d] = remainder + ((remainder >= kPositionValues) & -kPositionValues);
    }
    const V8i slot_of =
        coordinate[0] + (coordinate[1] + coordinate[2] * kPositionValues) * kPositionValues;
    const V8i on_last = slot_of == position;  // -1 where true
    const V8i slot = ((slot_of & ~on_last) | (kBorrowed & on_last)) * kSpeeds;
    for (int axis = 0; axis < 3; ++axis) {
      *reinterpret_cast<V8iAt *>(entries[axis] + j * kLanes) = slot + digit[axis];
    }
  }
}

// The running summary of one axis for the eight lanes' current blocks, in
// two halves of four lanes.
struct Running {
  V4d unit[2];
  V4d high[2];  // the two halves of sign / unit, see Scale
  V4d low[2];
  V4d units[2];
  V4d first[2];
  V4l bad[2];     // all ones in a lane once a term breaks the shortcut
  V4l differ[2];  // bits in which some term differs from the first
  V4l spoils[2];  // all ones in a lane once a term is a NaN or the other infinity
};

// Adds a batch of terms of one axis and half of the lanes to its running
// summary: the vector form of Summarize.
template <class Times>
inline __attribute__((always_inline)) void AccumulateHalf(const Plan &plan, int axis,
                                                          const std::int32_t *entries, Times times,
                                                          std::size_t count, bool starts_block,
                                                          std::size_t half, Running &run) {
  const double *const table = plan.table[axis];
  const double across = plan.across[axis];
  const double against = -plan.sign[axis] * kInfinity;
  V4d units = run.units[half];
  V4l bad = run.bad[half];
  V4l differ = run.differ[half];
  V4l spoils = run.spoils[half];
  const V4d high = run.high[half];
  const V4d low = run.low[half];
  V4d first = run.first[half];
  for (std::size_t j = 0; j < count; ++j) {
    const std::int32_t *const entry = entries + j * kLanes + kHalf * half;
    const V4d numerator = {table[entry[0]], table[entry[1]], table[entry[2]], table[entry[3]]};
    V4d time;
    times.Next(time);
    const V4d x = numerator / time / across;
    if (starts_block && j == 0) first = x;
    const V4d y = x * high * low;
    const V4l fits = (y >= 0.0) & (y < kTwo52);
    const V4d rounded = (y + kTwo52) - kTwo52;
    const V4d rest = y - rounded;
    bad |= ~fits | (rest == 0.5) | (rest == -0.5);
    units += rounded;
    differ |= __builtin_bit_cast(V4l, x) ^ __builtin_bit_cast(V4l, first);
    // x != x holds for a NaN alone.
    spoils |= (x != x) | (x == against);  // NOLINT(misc-redundant-expression)
  }
  run.first[half] = first;
  run.units[half] = units;
  run.bad[half] = bad;
  run.differ[half] = differ;
  run.spoils[half] = spoils;
}

// Adds the terms of a batch, every axis from `from`, to the running
// summaries: with times from `steps` when `linear`, else from `times`.
inline __attribute__((always_inline)) void AccumulateBatch(
    const Plan &plan, int from, const std::int32_t (*entries)[kBatch * kLanes], bool linear,
    const Steps &steps, const double *times, std::size_t count, bool starts_block,
    Running (&running)[3]) {
  for (int axis = from; axis < 3; ++axis) {
    for (std::size_t half = 0; half < 2; ++half) {
      if (linear) {
        AccumulateHalf(plan, axis, entries[axis], LinearTimes(steps, half), count, starts_block,
                       half, running[axis]);
      } else {
        AccumulateHalf(plan, axis, entries[axis], WrittenTimes(times, half), count, starts_block,
                       half, running[axis]);
      }
    }
  }
}

// A fresh running summary of every axis from `from` for the blocks that
// start at first[lane], formed for the units the plan predicts there.
inline __attribute__((always_inline)) void StartBlocks(const Plan &plan, int from,
                                                       const std::uint64_t (&first)[kLanes],
                                                       Running (&running)[3]) {
  for (unsigned lane = 0; lane < kLanes; ++lane) {
    for (int axis = from; axis < 3; ++axis) {
      const double unit = plan.Predict(axis, first[lane]);
      const Scale scale = ScaleFor(unit, plan.sign[axis]);
      running[axis].unit[lane / kHalf][lane % kHalf] = unit;
      running[axis].high[lane / kHalf][lane % kHalf] = scale.high;
      running[axis].low[lane / kHalf][lane % kHalf] = scale.low;
    }
  }
}

// The running summaries of block `block` of every lane, into the chunk's
// summaries.
inline __attribute__((always_inline)) void FinishBlocks(const Chunk &chunk, int from,
                                                        std::uint64_t blocks, std::uint64_t block,
                                                        const Running (&running)[3]) {
  for (unsigned lane = 0; lane < kLanes; ++lane) {
    BlockSum *const out = chunk.sums + (lane * blocks + block) * 3;
    const unsigned half = lane / kHalf;
    const unsigned at = lane % kHalf;
    for (int axis = from; axis < 3; ++axis) {
      const Running &run = running[axis];
      out[axis] = {run.units[half][at],    run.unit[half][at],        run.first[half][at],
                   run.bad[half][at] == 0, run.differ[half][at] == 0, run.spoils[half][at] != 0};
    }
  }
}

// Works out every block of a chunk. kFirst: the first-axis sum counts;
// kAvx2: the function it is inlined into runs AVX2 code.
template <bool kFirst, bool kAvx2>
inline __attribute__((always_inline)) void ChunkBody(const Plan &plan, const Chunk &chunk) {
  constexpr int kFrom = kFirst ? 0 : 1;
  const std::uint64_t lane_length = LaneLength(chunk);
  if (lane_length == 0) return;
  std::uint64_t starts[kLanes];
  for (unsigned lane = 0; lane < kLanes; ++lane) {
    starts[lane] = kDrawsPerParticle * (chunk.first + lane * lane_length);
  }
  Lanes lanes(plan.generator, starts, plan.generic ? LanesPath::kGeneric : LanesPath::kAuto,
              plan.seed);
  alignas(32) std::uint32_t draws[kDrawsPerParticle * kBatch * kLanes];
  alignas(32) double times[kBatch * kLanes];
  alignas(32) std::int32_t entries[3][kBatch * kLanes];
  const std::uint64_t blocks = BlocksPerLane(plan, lane_length);
  const TimeLine::Piece *piece[kLanes];
  for (unsigned lane = 0; lane < kLanes; ++lane) piece[lane] = &plan.line->PieceAt(starts[lane]);
  Steps steps{};

  for (std::uint64_t block = 0; block < blocks; ++block) {
    const std::uint64_t from = block * plan.block;
    const std::uint64_t count = std::min(plan.block, lane_length - from);
    std::uint64_t first[kLanes];
    for (unsigned lane = 0; lane < kLanes; ++lane)
      first[lane] = chunk.first + lane * lane_length + from;
    Running running[3]{};
    StartBlocks(plan, kFrom, first, running);
    for (std::uint64_t done = 0; done < count; done += kBatch) {
      const std::size_t batch = std::min<std::uint64_t>(kBatch, count - done);
      lanes.Next(draws, kDrawsPerParticle * batch);
      const bool linear = BatchTimes(*plan.line, first, batch, piece, steps, times);
      Decode<kAvx2>(plan, draws, batch, entries);
      AccumulateBatch(plan, kFrom, entries, linear, steps, times, batch, done == 0, running);
      for (std::uint64_t &particle : first) particle += batch;
    }
    FinishBlocks(chunk, kFrom, blocks, block, running);
  }
}

// The same code twice: for any processor, and for x86-64 processors with
// AVX2, whose 256-bit registers hold four doubles. IEEE arithmetic gives the
// same bits either way; only the speed differs.
template <bool kAvx2>
inline __attribute__((always_inline)) void ChunkEither(const Plan &plan, const Chunk &chunk) {
  if (plan.first) {
    ChunkBody<true, kAvx2>(plan, chunk);
  } else {
    ChunkBody<false, kAvx2>(plan, chunk);
  }
}

void ChunkGeneric(const Plan &plan, const Chunk &chunk) { ChunkEither<false>(plan, chunk); }

// On x86-64 built by GCC or Clang, Windows included: the build makes every
// vector move there one that needs no alignment (see CMakeLists.txt),
// since the Windows stack is aligned to 16 bytes only. Elsewhere the
// generic code gives the same bits.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
constexpr bool kAvx2Kernel = true;
__attribute__((target("avx2"), flatten)) void ChunkAvx2(const Plan &plan, const Chunk &chunk) {
  ChunkEither<true>(plan, chunk);
}
#else
constexpr bool kAvx2Kernel = false;
void ChunkAvx2(const Plan &plan, const Chunk &chunk) { ChunkGeneric(plan, chunk); }
#endif

}  // namespace

bool Avx2Kernel() { return kAvx2Kernel; }

void WorkOn(const Plan &plan, const Chunk &chunk, bool avx2) {
  if (avx2) {
    ChunkAvx2(plan, chunk);
  } else {
    ChunkGeneric(plan, chunk);
  }
}

void Replay(const Plan &plan, std::uint64_t first, std::uint64_t count, const bool (&axes)[3],
            double (&sums)[3]) {
  Stream stream(plan.generator, kDrawsPerParticle * first, plan.seed);
  for (std::uint64_t i = first; i < first + count; ++i) {
    const Draws drawn = Reduce(stream);
    const int slot = plan.Slot(drawn);
    const double time = plan.line->At(i + 1);
    for (int axis = 0; axis < 3; ++axis) {
      if (axes[axis]) sums[axis] = plan.Term(axis, slot, drawn.speed[axis], time) + sums[axis];
    }
  }
}

}  // namespace fast
