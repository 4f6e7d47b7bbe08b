#include "platform/cpu_features.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <string>

namespace {

constexpr Simd kGeneric = Simd::kGeneric;
constexpr Simd kAvx2 = Simd::kAvx2;
constexpr Simd kAvx512 = Simd::kAvx512;

// What each value chooses on processors of each width: a name no wider
// than the processor's is taken, a wider one and anything else refused
// (and the widest then stands); nothing, or nothing set, is the widest.
TEST(CpuFeatures, SimdChoosesANamedPathNoWiderThanTheProcessorHas) {
  const struct {
    const char *text;
    Simd widest;
    Simd chosen;
    SimdRefusal refusal;
  } kCases[] = {
      {nullptr, kAvx512, kAvx512, SimdRefusal::kNone},
      {nullptr, kGeneric, kGeneric, SimdRefusal::kNone},
      {"", kAvx2, kAvx2, SimdRefusal::kNone},
      {"generic", kAvx512, kGeneric, SimdRefusal::kNone},
      {"generic", kGeneric, kGeneric, SimdRefusal::kNone},
      {"avx2", kAvx512, kAvx2, SimdRefusal::kNone},
      {"avx2", kAvx2, kAvx2, SimdRefusal::kNone},
      {"avx512", kAvx512, kAvx512, SimdRefusal::kNone},
      {"avx512", kAvx2, kAvx2, SimdRefusal::kWider},
      {"avx2", kGeneric, kGeneric, SimdRefusal::kWider},
      {"avx512", kGeneric, kGeneric, SimdRefusal::kWider},
      {"AVX2", kAvx512, kAvx512, SimdRefusal::kUnknown},
      {"avx", kAvx512, kAvx512, SimdRefusal::kUnknown},
      {"avx2 ", kAvx512, kAvx512, SimdRefusal::kUnknown},
      {"sse2", kGeneric, kGeneric, SimdRefusal::kUnknown},
      {"auto", kAvx2, kAvx2, SimdRefusal::kUnknown},
  };
  for (const auto &c : kCases) {
    const std::string text = c.text == nullptr ? "(not set)" : c.text;
    const SimdChoice choice = ChooseSimd(c.text, c.widest);
    EXPECT_EQ(choice.simd, c.chosen) << text << " on " << SimdName(c.widest);
    EXPECT_EQ(choice.refusal, c.refusal) << text << " on " << SimdName(c.widest);
    EXPECT_EQ(choice.text, c.text == nullptr ? "" : c.text);
  }
}

TEST(CpuFeatures, NamesThePathsUpToTheWidest) {
  EXPECT_STREQ(SimdName(kGeneric), "generic");
  EXPECT_STREQ(SimdName(kAvx2), "avx2");
  EXPECT_STREQ(SimdName(kAvx512), "avx512");
  EXPECT_EQ(SimdNames(kGeneric), "generic");
  EXPECT_EQ(SimdNames(kAvx2), "generic or avx2");
  EXPECT_EQ(SimdNames(kAvx512), "generic, avx2 or avx512");
}

// The process runs the path PERFEKTGAS_SIMD names, and a suite run with it
// set to a path this processor lacks fails here (and wherever the program
// runs), rather than testing another path in its place. Says which paths
// the processor has, for the log of a machine without some.
TEST(CpuFeatures, TheProcessRunsThePathAskedFor) {
  std::cout << "cpu_features_test: this processor's paths: " << SimdNames(WidestSimd())
            << "; the process's: " << SimdName(ProcessSimd().simd) << std::endl;
  const char *const asked = std::getenv("PERFEKTGAS_SIMD");
  const SimdChoice &choice = ProcessSimd();
  ASSERT_EQ(choice.refusal, SimdRefusal::kNone)
      << "PERFEKTGAS_SIMD=" << asked << " names no path this processor has ("
      << SimdNames(WidestSimd()) << ")";
  if (asked == nullptr || *asked == '\0') {
    EXPECT_EQ(choice.simd, WidestSimd());
  } else {
    EXPECT_STREQ(SimdName(choice.simd), asked);
  }
  EXPECT_EQ(HasAvx2(), WidestSimd() >= kAvx2);
  EXPECT_EQ(HasAvx512(), WidestSimd() >= kAvx512);
#if defined(__x86_64__)
  // Every x86-64 processor this project builds and tests on has AVX2.
  EXPECT_TRUE(HasAvx2());
#endif
}

}  // namespace
