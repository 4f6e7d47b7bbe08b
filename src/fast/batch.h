// The steps of one batch of the chunk kernel: its times, its table
// entries, and adding its terms to the running summaries of a block, with
// the start and the end of those summaries. Only the kernel includes it;
// every function is inlined into the kernel's generic, AVX2 and AVX-512
// code alike, each with its path's vectors (see Width).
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
// terms of all three axes share, for particle j of the lanes of a part:
template <class W>
struct Times {
  typename W::D time[kBatch][W::kParts];
  typename W::D reciprocal[kBatch][W::kParts];
};

// The times of a batch of `count` particles from particle first[lane] of
// every lane. piece[lane] is moved on to the piece holding the lane's first
// time; a batch that crosses into another piece in some lane takes all its
// times from the time line one by one.
template <class W>
PERFEKTGAS_ALWAYS_INLINE void FormTimes(const TimeLine &line, const std::uint64_t (&first)[kLanes],
                                        std::size_t count, const TimeLine::Piece *(&piece)[kLanes],
                                        Times<W> &times) {
  using D = typename W::D;
  constexpr unsigned kPerVector = W::kPerVector;
  bool linear = true;
  D start[W::kParts];
  D step[W::kParts];
  D k[W::kParts];
  for (unsigned lane = 0; lane < kLanes; ++lane) {
    const std::uint64_t s = first[lane] + 1;
    if (!piece[lane]->Holds(s)) piece[lane] = &line.PieceAt(s);
    const TimeLine::Piece &at = *piece[lane];
    linear = linear && at.Holds(s + count - 1);
    start[lane / kPerVector][lane % kPerVector] = at.start;
    step[lane / kPerVector][lane % kPerVector] = at.step;
    k[lane / kPerVector][lane % kPerVector] = static_cast<double>(s - at.first);
  }
  for (std::size_t part = 0; part < W::kParts; ++part) {
    if (linear) {
      // Locals, so that k stays in a register rather than going through
      // memory from one particle to the next. k + j is an integer below
      // 2^53, exact whether added up step by step or formed at once; at
      // once, no particle's time waits on the addition for the one before.
      const D from = start[part];
      const D by = step[part];
      const D at = k[part];
      for (std::size_t j = 0; j < count; ++j) {
        times.time[j][part] = from + (at + static_cast<double>(j)) * by;
      }
    } else {
      for (std::size_t j = 0; j < count; ++j) {
        for (unsigned lane = 0; lane < kPerVector; ++lane) {
          times.time[j][part][lane] = line.At(first[kPerVector * part + lane] + 1 + j);
        }
      }
    }
    for (std::size_t j = 0; j < count; ++j) times.reciprocal[j][part] = 1.0 / times.time[j][part];
  }
}

#ifdef PERFEKTGAS_X86_64
// The entries of particles j and j + 1 of every lane at once, in AVX-512
// code: their draws of one kind lie kDrawsPerParticle * kLanes values
// apart, and their entries side by side. The slot of a particle on the
// last position is put in by a masked move in place of a blend.
PERFEKTGAS_AVX512 inline void DecodePair(const std::uint32_t *drawn, const __m512i &position,
                                         std::int32_t *(&entries)[3]) {
  constexpr std::size_t kNext = std::size_t{kDrawsPerParticle} * kLanes;
  V16i speed[3];
  V16i coordinate[3];
  for (std::size_t d = 0; d < 3; ++d) {
    const V8i &speed_at = *reinterpret_cast<const V8iAt *>(drawn + d * kLanes);
    const V8i &speed_next = *reinterpret_cast<const V8iAt *>(drawn + kNext + d * kLanes);
    const V8i &coordinate_at = *reinterpret_cast<const V8iAt *>(drawn + (3 + d) * kLanes);
    const V8i &coordinate_next = *reinterpret_cast<const V8iAt *>(drawn + kNext + (3 + d) * kLanes);
    LaneRemaindersAvx512<kSpeedValues>(
        __builtin_shufflevector(speed_at, speed_next, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13,
                                14, 15),
        speed[d]);
    LaneRemaindersAvx512<kPositionValues>(
        __builtin_shufflevector(coordinate_at, coordinate_next, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10,
                                11, 12, 13, 14, 15),
        coordinate[d]);
  }
  const V16i slot_of =
      coordinate[0] + (coordinate[1] + coordinate[2] * kPositionValues) * kPositionValues;
  const auto slot = __builtin_bit_cast(__m512i, slot_of);
  const __mmask16 on_last = _mm512_cmpeq_epi32_mask(slot, position);
  const V16i slots =
      __builtin_bit_cast(V16i, _mm512_mask_mov_epi32(slot, on_last, _mm512_set1_epi32(kBorrowed)));
  for (int axis = 0; axis < 3; ++axis) {
    *reinterpret_cast<V16iAt *>(entries[axis]) = slots * kSpeeds + speed[axis];
  }
}

// The entries of the pairs of particles of a batch of `count`, as Decode
// gives them; returns the particles done, count less one where it is odd.
PERFEKTGAS_AVX512 inline std::size_t DecodePairs(const Plan &plan, const std::uint32_t *draws,
                                                 std::size_t count,
                                                 std::int32_t (*entries)[kBatch * kLanes]) {
  const auto position = __builtin_bit_cast(__m512i, V16i{} + plan.position);
  std::size_t j = 0;
  for (; j + 1 < count; j += 2) {
    std::int32_t *pair[3] = {entries[0] + j * kLanes, entries[1] + j * kLanes,
                             entries[2] + j * kLanes};
    DecodePair(draws + j * kDrawsPerParticle * kLanes, position, pair);
  }
  return j;
}
#endif

// Reduces a batch of draws to table entries as Reduce does:
// entries[axis][j * 8 + lane] is the slot times 10 plus the speed of
// particle j of the lane, each remainder taken as LaneRemainders takes it:
// in AVX-512 code two particles at a time (DecodePair), the last of an odd
// count as the AVX2 code takes it.
template <Simd kSimd>
PERFEKTGAS_ALWAYS_INLINE void Decode(const Plan &plan, const std::uint32_t *draws,
                                     std::size_t count, std::int32_t (*entries)[kBatch * kLanes]) {
  constexpr bool kAvx2 = kSimd != Simd::kGeneric;
  std::size_t j = 0;
#ifdef PERFEKTGAS_X86_64
  if constexpr (kSimd == Simd::kAvx512) j = DecodePairs(plan, draws, count, entries);
#endif
  const V8i position = V8i{} + plan.position;
  for (; j < count; ++j) {
    const std::uint32_t *const drawn = draws + j * kDrawsPerParticle * kLanes;
    V8i speed[3];
    V8i coordinate[3];
#ifdef PERFEKTGAS_WASM_SIMD
#pragma GCC unroll 3
#endif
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
// in the path's parts: two of four lanes, or one of eight.
template <class W>
struct AxisSummary {
  VectorSummary<typename W::D, typename W::L> part[W::kParts];
};

// Divides a batch of terms of one axis and part of the lanes as Push
// divides them, and adds them to its summary: for the batch that starts a
// block, whose first term the summary keeps, and where a term cannot be
// decided.
template <class W>
PERFEKTGAS_ALWAYS_INLINE void AddDivided(const Plan &plan, const Walls &walls, int axis,
                                         const std::int32_t *entries, const Times<W> &times,
                                         std::size_t count, bool starts_block, std::size_t part,
                                         VectorSummary<typename W::D, typename W::L> &h) {
  using D = typename W::D;
  const double *const table = plan.table[axis];
  const double across = walls.across[axis];
  const double against = -walls.sign[axis] * kInfinity;
  VectorSummary<D, typename W::L> local = h;
  for (std::size_t j = 0; j < count; ++j) {
    D numerator;
    Gather(table, entries + j * kLanes, numerator);
    D x;
    FormPressureTerm(numerator, times.time[j][part], across, x);
    if (starts_block && j == 0) local.first = x;
    AddExact(x, against, local);
  }
  h = local;
}

// The products fl(n * rt) of a batch, which depend on no wall: for the
// vessels of a pass to share. products[axis][j][part].
template <class W>
using Products = typename W::D[3][kBatch][W::kParts];

// Adds the terms of a batch, every axis from kFrom, to the running
// summaries of one vessel: decided from the reciprocals, all axes in one
// pass, where the blocks allow it, and divided otherwise. kShared: the
// products are taken from `products`, formed for every vessel of the pass;
// otherwise from the table and the reciprocals, here.
template <int kFrom, bool kShared, class W>
PERFEKTGAS_ALWAYS_INLINE void AccumulateBatch(const Plan &plan, const Walls &walls,
                                              const std::int32_t (*entries)[kBatch * kLanes],
                                              const Times<W> &times, const Products<W> *products,
                                              std::size_t count, bool starts_block,
                                              AxisSummary<W> *running) {
  using D = typename W::D;
  for (std::size_t part = 0; part < W::kParts; ++part) {
    const std::int32_t *const at[3] = {entries[0] + W::kPerVector * part,
                                       entries[1] + W::kPerVector * part,
                                       entries[2] + W::kPerVector * part};
    VectorSummary<D, typename W::L> *const h[3] = {&running[0].part[part], &running[1].part[part],
                                                   &running[2].part[part]};
    bool done[3] = {false, false, false};
    bool quick = !starts_block;
    for (int axis = kFrom; axis < 3; ++axis) quick = quick && h[axis]->quick;
    if (quick) {
      if constexpr (kShared) {
        AddDecidedBy<kFrom>([&](int axis, std::size_t j, D &p) { p = (*products)[axis][j][part]; },
                            count, h, done);
      } else {
        AddDecided<kFrom>(plan, at, times.reciprocal, part, count, h, done);
      }
    }
    for (int axis = kFrom; axis < 3; ++axis) {
      if (!done[axis]) {
        AddDivided<W>(plan, walls, axis, at[axis], times, count, starts_block, part, *h[axis]);
      }
    }
  }
}

// The products of a batch for every axis from `from`.
template <class W>
PERFEKTGAS_ALWAYS_INLINE void FormProducts(const Plan &plan, int from,
                                           const std::int32_t (*entries)[kBatch * kLanes],
                                           const Times<W> &times, std::size_t count,
                                           Products<W> &products) {
  for (int axis = from; axis < 3; ++axis) {
    const double *const table = plan.table[axis];
    for (std::size_t j = 0; j < count; ++j) {
      const std::int32_t *const entry = entries[axis] + j * kLanes;
      for (std::size_t part = 0; part < W::kParts; ++part) {
        typename W::D numerator;
        Gather(table, entry + W::kPerVector * part, numerator);
        products[axis][j][part] = numerator * times.reciprocal[j][part];
      }
    }
  }
}

// A fresh running summary of every axis from `from` for the blocks of
// `count` particles that start at first[lane], formed for the units the
// plan predicts there for `walls`, with the bounds for deciding their terms.
template <class W>
PERFEKTGAS_ALWAYS_INLINE void StartBlocks(const Plan &plan, const Walls &walls, int from,
                                          const std::uint64_t (&first)[kLanes], std::uint64_t count,
                                          AxisSummary<W> *running) {
  constexpr unsigned kPerVector = W::kPerVector;
  for (int axis = from; axis < 3; ++axis) {
    for (auto &h : running[axis].part) h.quick = true;
  }
  for (unsigned lane = 0; lane < kLanes; ++lane) {
    const double t_first = plan.line->At(first[lane] + 1);
    const double t_last = plan.line->At(first[lane] + count);
    for (int axis = from; axis < 3; ++axis) {
      const double unit = plan.Predict(walls, axis, first[lane]);
      const Scale scale = ScaleFor(unit, walls.sign[axis]);
      const LaneBound bound = Bound(plan, walls, axis, t_first, t_last, scale.high, scale.low);
      auto &h = running[axis].part[lane / kPerVector];
      h.unit[lane % kPerVector] = unit;
      h.high[lane % kPerVector] = scale.high;
      h.low[lane % kPerVector] = scale.low;
      h.scaled_area[lane % kPerVector] = bound.scaled_area;
      h.limit[lane % kPerVector] = bound.limit;
      h.quick = h.quick && bound.quick;
    }
  }
}

// The running summaries of block `block` of every lane, into the
// summaries of vessel `vessel` of the chunk.
template <class W>
PERFEKTGAS_ALWAYS_INLINE void FinishBlocks(const Chunk &chunk, std::size_t vessel, int from,
                                           std::uint64_t blocks, std::uint64_t block,
                                           const AxisSummary<W> *running) {
  for (unsigned lane = 0; lane < kLanes; ++lane) {
    BlockSum *const out = chunk.sums + vessel * chunk.stride + (lane * blocks + block) * 3;
    const unsigned part = lane / W::kPerVector;
    const unsigned at = lane % W::kPerVector;
    for (int axis = from; axis < 3; ++axis) {
      const auto &h = running[axis].part[part];
      out[axis] = {h.units[at],    h.unit[at],        h.first[at],
                   h.bad[at] == 0, h.differ[at] == 0, h.spoils[at] != 0};
    }
  }
}

}  // namespace
}  // namespace fast

#endif  // PERFEKTGAS_FAST_BATCH_H
