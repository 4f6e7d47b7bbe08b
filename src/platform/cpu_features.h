// What the processor the program runs on offers beyond its baseline, and
// which of the fast evaluation's vector code paths a process runs.
#ifndef PERFEKTGAS_PLATFORM_CPU_FEATURES_H
#define PERFEKTGAS_PLATFORM_CPU_FEATURES_H

#include <string>

// The vector code paths, narrowest first: the code for any processor of the
// target, AVX2 (256-bit registers), AVX-512 (512-bit registers and opmask
// registers). Every path gives the same bits; only the speed differs.
enum class Simd {
  kGeneric,
  kAvx2,
  kAvx512,
};

// The widest path that the processor has, that the operating system saves
// the registers of, and that the program has code for: AVX2 where CPUID
// says AVX and AVX2 and XGETBV says the system saves the SSE and AVX state;
// AVX-512 where CPUID says AVX-512 F, DQ, BW and VL besides and XGETBV
// says the system saves the opmask and ZMM state too. Always kGeneric where
// the program has no such code (any processor other than x86-64). Checked
// once.
Simd WidestSimd();

// Whether code built for AVX2, or for AVX-512, may run.
inline bool HasAvx2() { return WidestSimd() >= Simd::kAvx2; }
inline bool HasAvx512() { return WidestSimd() >= Simd::kAvx512; }

// The name of a path as the environment variable PERFEKTGAS_SIMD gives it:
// "generic", "avx2" or "avx512".
const char *SimdName(Simd simd);

// The names of the paths up to `widest`, in words: "generic, avx2 or
// avx512", "generic or avx2", "generic".
std::string SimdNames(Simd widest);

// The path a value of PERFEKTGAS_SIMD chooses on a processor whose widest
// path is `widest`. `text` null or empty (the variable not set, or set to
// nothing) chooses `widest`; a name no wider than `widest` chooses that
// path. Anything else is refused, and `simd` is `widest` then: a name of
// no path, or of one wider than `widest`, which the processor lacks (a
// benchmark or a test that asks for a path means to measure it, and must
// not be handed another).
enum class SimdRefusal {
  kNone,
  kUnknown,  // not the name of a path
  kWider,    // a path wider than the processor has
};
struct SimdChoice {
  Simd simd;
  SimdRefusal refusal;
  std::string text;  // what was read; empty when the variable is not set
};
SimdChoice ChooseSimd(const char *text, Simd widest);

// The choice of this process's PERFEKTGAS_SIMD for this processor, read
// once: the path that every evaluation runs unless told otherwise. Kept
// for the process's life, as what it is made of cannot change within it:
// the processor's features, and a variable the program never sets. Every
// face refuses to run when it is refused (CheckSimd, study/value_text.h).
const SimdChoice &ProcessSimd();

#endif
