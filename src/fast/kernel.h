// The chunk kernel of the fast evaluation: the pressure terms of a chunk of
// particles, eight lanes at a time in vector code, summarized block by
// block; and the replay that adds a block's terms one by one where its
// summary cannot be used.
#ifndef PERFEKTGAS_FAST_KERNEL_H
#define PERFEKTGAS_FAST_KERNEL_H

#include <cstdint>

#include "fast/blocksum.h"
#include "fast/chunk.h"
#include "fast/plan.h"
#include "fast/vectors.h"
#include "generator/generator.h"
#include "platform/cpu_features.h"

namespace fast {

// The generator fills the kernel's lanes, one stream per lane.
static_assert(kLanes == kGeneratorLanes);

// Summarizes every block of every lane of `chunk` into chunk.sums, for each
// of the `vessels` walls at `walls` (at least one) in one pass over the
// chunk's draws: with the code of plan.simd, which must be KernelPath's.
// Every path gives the same bits, and each vessel's summaries are those it
// gets alone.
void WorkOn(const Plan &plan, const Walls *walls, std::size_t vessels, const Chunk &chunk);

// The path WorkOn runs for `asked`: the widest no wider than `asked` that
// the program has code for (AVX2 and AVX-512 on x86-64 built by GCC or
// Clang) and the processor has.
Simd KernelPath(Simd asked);

// A vessel's sums that Replay adds terms to: of the axes in `axes`.
struct Replayed {
  const Walls *walls;
  bool axes[3];
  double *sums;  // P1, P2, P3 so far
};

// Adds the terms of particles [first, first + count) to the sums of each
// of the `vessels` at `into`, one by one, in order, exactly as Push does;
// the draws are taken once for all of them.
void Replay(const Plan &plan, std::uint64_t first, std::uint64_t count, const Replayed *into,
            std::size_t vessels);

}  // namespace fast

#endif
