#include "platform/cpu_features.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/compiler.h"

#ifdef PERFEKTGAS_X86_64
#include <cpuid.h>
#endif

namespace {

#ifdef PERFEKTGAS_X86_64

// The feature bits read (Intel's and AMD's manuals, CPUID and XCR0).
constexpr unsigned kOsxsave = 1u << 27;  // CPUID 1, ECX: XGETBV may be used
constexpr unsigned kAvx = 1u << 28;      // CPUID 1, ECX
constexpr unsigned kAvx2 = 1u << 5;      // CPUID 7.0, EBX
constexpr unsigned kAvx512 = (1u << 16) | (1u << 17) | (1u << 30) | (1u << 31);  // F DQ BW VL
// XCR0: the state the system saves on a switch of tasks. SSE (bit 1) and
// AVX (bit 2) for 256-bit registers; opmask (5), the upper halves of ZMM0
// to ZMM15 (6) and ZMM16 to ZMM31 (7) for AVX-512.
constexpr std::uint64_t kAvxState = 0x6;
constexpr std::uint64_t kAvx512State = 0xE6;

// XCR0, read with XGETBV. Written as the instruction itself, so that no
// function of the program needs to be built for XSAVE; only called where
// CPUID says OSXSAVE, without which the instruction faults.
std::uint64_t ExtendedControl() {
  std::uint32_t low = 0;
  std::uint32_t high = 0;
  __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  return (std::uint64_t{high} << 32) | low;
}

Simd Detect() {
  unsigned eax = 0;
  unsigned ebx = 0;
  unsigned ecx = 0;
  unsigned edx = 0;
  if (__get_cpuid_max(0, nullptr) < 7) return Simd::kGeneric;
  __cpuid_count(1, 0, eax, ebx, ecx, edx);
  if ((ecx & (kOsxsave | kAvx)) != (kOsxsave | kAvx)) return Simd::kGeneric;
  const std::uint64_t state = ExtendedControl();
  if ((state & kAvxState) != kAvxState) return Simd::kGeneric;
  __cpuid_count(7, 0, eax, ebx, ecx, edx);
  if ((ebx & kAvx2) == 0) return Simd::kGeneric;
  if ((ebx & kAvx512) != kAvx512 || (state & kAvx512State) != kAvx512State) return Simd::kAvx2;
  return Simd::kAvx512;
}

#else

Simd Detect() { return Simd::kGeneric; }

#endif

constexpr Simd kPaths[] = {Simd::kGeneric, Simd::kAvx2, Simd::kAvx512};

}  // namespace

Simd WidestSimd() {
  static const Simd widest = Detect();
  return widest;
}

const char *SimdName(Simd simd) {
  switch (simd) {
    case Simd::kAvx2:
      return "avx2";
    case Simd::kAvx512:
      return "avx512";
    case Simd::kGeneric:
      break;
  }
  return "generic";
}

std::string SimdNames(Simd widest) {
  std::string names;
  for (const Simd path : kPaths) {
    if (path > widest) break;
    if (!names.empty()) names += path == widest ? " or " : ", ";
    names += SimdName(path);
  }
  return names;
}

SimdChoice ChooseSimd(const char *text, Simd widest) {
  if (text == nullptr || *text == '\0') return {widest, SimdRefusal::kNone, ""};
  for (const Simd path : kPaths) {
    if (std::strcmp(text, SimdName(path)) != 0) continue;
    if (path <= widest) return {path, SimdRefusal::kNone, text};
    return {widest, SimdRefusal::kWider, text};
  }
  return {widest, SimdRefusal::kUnknown, text};
}

const SimdChoice &ProcessSimd() {
  // Read once, before any worker thread starts: getenv is not safe beside
  // a change of the environment, which the program never makes.
  static const SimdChoice choice = ChooseSimd(std::getenv("PERFEKTGAS_SIMD"), WidestSimd());
  return choice;
}
