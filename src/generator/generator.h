// The C library's rand(), reproduced value for value, with a jump to any
// position of its stream: a whole run draws up to 6 * 2147483647 values, and
// producing any stretch of them directly lets the work be split and
// vectorized without calling rand() once per value.
#ifndef PERFEKTGAS_GENERATOR_GENERATOR_H
#define PERFEKTGAS_GENERATOR_GENERATOR_H

#include <cstddef>
#include <cstdint>

#include "generator/kind.h"
#include "platform/cpu_features.h"

// Sequential reader of one stretch of the stream. Value number k counts
// from 0, the first rand() after srand(seed); the unseeded start is that of
// srand(1). Seeds giving one sequence: glibc takes 0 as 1, and the Windows
// runtime gives s and s + 2^31 the same values.
class Stream {
 public:
  // Next() returns value number `first` first, then first+1, first+2, ...
  // Costs one jump-ahead: microseconds at any position.
  Stream(Generator g, std::uint64_t first, std::uint32_t seed = 1);

  int Next() {
    if (used_ == kGeneratorBlock) Refill();
    const std::uint32_t raw = block_[used_++];
    // glibc returns the raw value without its lowest bit, the Windows
    // runtime bits 16..30 of its state.
    return static_cast<int>(generator_ == Generator::kGlibc ? raw >> 1 : (raw >> 16) & 0x7FFFu);
  }

 private:
  void Refill();

  Generator generator_;
  unsigned used_ = 0;                       // values of block_ already returned
  std::uint32_t block_[kGeneratorBlock]{};  // raw values, next one at used_
};

// Eight stretches of the stream after srand(seed) side by side, for vector
// code: lane l yields values starts[l], starts[l]+1, ... The starts are
// arbitrary (need not be ordered or distinct). Next runs the code of a
// vector path (Simd): the default build targets every x86-64 processor,
// and the AVX2 and AVX-512 code is chosen at run time where the processor
// has it, as PERFEKTGAS_SIMD allows (see ProcessSimd).
class Lanes {
 public:
  // The process's path (ProcessSimd).
  Lanes(Generator g, const std::uint64_t (&starts)[kGeneratorLanes])
      : Lanes(g, starts, ProcessSimd().simd) {}
  // A path wider than the processor has falls back to the widest it has;
  // path() tells which one runs.
  Lanes(Generator g, const std::uint64_t (&starts)[kGeneratorLanes], Simd path,
        std::uint32_t seed = 1);

  // Writes the next `steps` values of every lane, interleaved: out[s * 8 + l]
  // is the value number starts[l] + (values already taken from lane l) + s.
  // out must hold steps * 8 values (it may be null when steps is 0); it is
  // written fastest when aligned to 32 bytes.
  void Next(std::uint32_t *out, std::size_t steps) { kernel_(ring_, &used_, out, steps); }

  [[nodiscard]] Simd path() const { return path_; }

 private:
  // What Next runs: advances the ring by `steps` values per lane, written to out.
  using Kernel = void (*)(std::uint32_t *ring, unsigned *used, std::uint32_t *out,
                          std::size_t steps);
  static Kernel ChooseKernel(Generator g, Simd path);

  Simd path_;
  Kernel kernel_;
  unsigned used_ = 0;  // values of the current block already written, the same in every lane
  // The current block of raw values, lane-interleaved: ring_[j * 8 + l] is
  // lane l's value j of the block. Aligned to a cache line so that no 8-lane
  // vector of it straddles two.
  alignas(64) std::uint32_t ring_[kGeneratorBlock * kGeneratorLanes]{};
};

#endif
