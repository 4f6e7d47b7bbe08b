// What the processor the program runs on offers beyond its baseline.
#ifndef PERFEKTGAS_PLATFORM_CPU_FEATURES_H
#define PERFEKTGAS_PLATFORM_CPU_FEATURES_H

// True when the processor has AVX2 and the system saves its 256-bit
// registers, so that code built for AVX2 may run. Checked once. Always false
// where the program has no AVX2 code (any processor other than x86-64).
bool HasAvx2();

#endif
