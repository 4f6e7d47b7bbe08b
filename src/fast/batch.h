// The steps of one batch of the chunk kernel: its times, its table
// entries, and adding its terms to the running summaries of a block, with
// the start and the end of those summaries. Only the kernel includes it;
// every function is inlined into the kernel's generic and AVX2 code alike.
// They are local to the kernel's unit (an unnamed namespace) so that GCC
// compiles both chunk bodies to the same code as it does with these steps
// written in kernel.cpp itself; as inline functions seen from other units
// it arranges the bodies differently.
#ifndef PERFEKTGAS_FAST_BATCH_H
#define PERFEKTGAS_FAST_BATCH_H

#include <cstddef>
#include <cstdint>

#include "fast/binade.h"
#include "fast/blocksum.h"
#include "fast/chunk.h"
#include "fast/plan.h"
#include "fast/running_sums.h"
#include "fast/timeline.h"
#include "fast/vectors.h"
#include "platform/compiler.h"
#include "rules/rules.h"

namespace fast {

// Particles of a batch per lane between two refills of the draws: the
// batch's draws, times and entries (about 16 KiB) stay in the first-level
// cache, and the generator's ring is refilled in long runs.
constexpr std::size_t kBatch = 32;

namespace {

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

}  // namespace
}  // namespace fast

#endif  // PERFEKTGAS_FAST_BATCH_H
