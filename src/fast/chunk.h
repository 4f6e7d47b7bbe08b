// A chunk of the fast evaluation's work: its particles, its lanes and
// blocks, and where their summaries go. Below the kernel (kernel.h) and
// the steps of a batch (batch.h), which both read it.
#ifndef PERFEKTGAS_FAST_CHUNK_H
#define PERFEKTGAS_FAST_CHUNK_H

#include <cstdint>

#include "fast/blocksum.h"
#include "fast/plan.h"
#include "fast/vectors.h"

namespace fast {

// The particles of one chunk of work and where its summaries go.
struct Chunk {
  std::uint64_t first;
  std::uint64_t count;
  // Vessel w's at sums + w * stride: [lane * BlocksPerLane + block][axis].
  BlockSum *sums;
  std::uint64_t stride = 0;
};

// Particles per lane of a chunk: the chunk's end, fewer than kLanes
// particles, is left to Replay.
inline std::uint64_t LaneLength(const Chunk &chunk) { return chunk.count / kLanes; }

// Blocks of plan.block particles (the last one shorter) in a lane.
inline std::uint64_t BlocksPerLane(const Plan &plan, std::uint64_t lane_length) {
  return (lane_length + plan.block - 1) / plan.block;
}

}  // namespace fast

#endif
