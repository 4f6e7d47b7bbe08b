// Whose rand() the program reproduces, and the shape of its blocks of
// values: below the generator (generator.h) and its jumps (jump.h), which
// both read them.
#ifndef PERFEKTGAS_GENERATOR_KIND_H
#define PERFEKTGAS_GENERATOR_KIND_H

// Whose rand() is reproduced.
enum class Generator {
  kGlibc,   // GNU C library: random(), the additive feedback generator of degree 31
  kMsvcrt,  // Windows C runtime: a linear congruential generator mod 2^32
};

// Values are produced in blocks of this many per stream: the state of both
// generators is kept as one block of raw values, and the next block is
// computed in place from it. glibc's longest lag, 31, is the least a block
// can be; 34 keeps the fully unrolled block of vector code short.
constexpr unsigned kGeneratorBlock = 34;

// Lanes side by side in one vector: eight 32-bit values fill a 256-bit AVX2
// register (the generic code runs the same eight as wider-than-hardware
// vectors, which the compiler splits).
constexpr unsigned kGeneratorLanes = 8;

#endif
