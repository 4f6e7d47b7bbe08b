// What the program asks of its compilers (GCC and Clang, which both
// understand the attributes below) and the processors it has special code
// for. Every such test and attribute is spelled here once, so that a new
// target or compiler changes one file.
#ifndef PERFEKTGAS_PLATFORM_COMPILER_H
#define PERFEKTGAS_PLATFORM_COMPILER_H

// Defined on 64-bit x86 built by GCC or Clang: the targets where the fast
// evaluation has AVX2 and AVX-512 code, chosen at run time (see
// WidestSimd).
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define PERFEKTGAS_X86_64 1
#endif

// Defined on 32- or 64-bit x86: the targets whose compilers can build a
// function for AVX2 beside the baseline code, as the generator's lanes do.
#if defined(__x86_64__) || defined(__i386__)
#define PERFEKTGAS_X86 1
#endif

// A function the compiler must inline wherever it is called. The vector
// code relies on it: a helper inlined into the AVX2 function is compiled as
// AVX2 code, while one left out of line would run the baseline code.
#define PERFEKTGAS_ALWAYS_INLINE __attribute__((always_inline)) inline

// A function compiled for AVX2 processors, whatever the build targets; only
// called where HasAvx2() holds.
#define PERFEKTGAS_AVX2 __attribute__((target("avx2")))

// A function compiled for AVX-512 processors (F, DQ, BW and VL: every one
// since the first, Knights Landing aside), whatever the build targets; only
// called where HasAvx512() holds.
#define PERFEKTGAS_AVX512 __attribute__((target("avx2,avx512f,avx512dq,avx512bw,avx512vl")))

// Every call inside the function inlined, recursively, where possible: the
// AVX2 kernel so takes no call into code built for the baseline.
#define PERFEKTGAS_FLATTEN __attribute__((flatten))

#endif
