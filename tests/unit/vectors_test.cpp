#include "fast/vectors.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iostream>
#include <vector>

#include "platform/compiler.h"
#include "platform/cpu_features.h"

namespace {

using fast::V16i;
using fast::V8i;

// Sixteen draws and their remainders by 10 and by 5, by hand; neighbours
// differ, so that a lane taking another's quotient shows.
struct Lane {
  std::int32_t draw, by_ten, by_five;
};
constexpr Lane kLanes[16] = {
    {0, 0, 0},          {9, 9, 4},          {10, 0, 0},         {14, 4, 4},
    {15, 5, 0},         {19, 9, 4},         {99, 9, 4},         {123456789, 9, 4},
    {2147483647, 7, 2}, {2147483646, 6, 1}, {1073741823, 3, 3}, {1000000005, 5, 0},
    {4, 4, 4},          {5, 5, 0},          {2147483640, 0, 0}, {77, 7, 2},
};

// The remainders of the sixteen draws by 10 and by 5 on one path.
using Remainders = void (*)(const V16i &drawn, V16i &by_ten, V16i &by_five);

template <bool kAvx2>
PERFEKTGAS_ALWAYS_INLINE void EightAtATime(const V16i &drawn, V16i &by_ten, V16i &by_five) {
  for (int half = 0; half < 2; ++half) {
    V8i eight;
    for (int lane = 0; lane < 8; ++lane) eight[lane] = drawn[8 * half + lane];
    V8i ten;
    V8i five;
    fast::LaneRemainders<10, kAvx2>(eight, ten);
    fast::LaneRemainders<5, kAvx2>(eight, five);
    for (int lane = 0; lane < 8; ++lane) {
      by_ten[8 * half + lane] = ten[lane];
      by_five[8 * half + lane] = five[lane];
    }
  }
}

void Generic(const V16i &drawn, V16i &by_ten, V16i &by_five) {
  EightAtATime<false>(drawn, by_ten, by_five);
}

#ifdef PERFEKTGAS_X86_64
PERFEKTGAS_AVX2 void Avx2(const V16i &drawn, V16i &by_ten, V16i &by_five) {
  EightAtATime<true>(drawn, by_ten, by_five);
}

PERFEKTGAS_AVX512 void Avx512(const V16i &drawn, V16i &by_ten, V16i &by_five) {
  fast::LaneRemaindersAvx512<10>(drawn, by_ten);
  fast::LaneRemaindersAvx512<5>(drawn, by_five);
}
#endif

// Every path the processor has takes each lane's own remainders: eight
// lanes at a time in the generic and AVX2 code, sixteen in the AVX-512
// code, whose odd lanes' quotients are moved in by a masked move.
TEST(Vectors, EveryPathTakesEachLanesOwnRemainders) {
  struct Path {
    const char *name;
    Remainders remainders;
  };
  std::vector<Path> paths = {{"generic", Generic}};
#ifdef PERFEKTGAS_X86_64
  if (HasAvx2()) paths.push_back({"avx2", Avx2});
  if (HasAvx512()) paths.push_back({"avx512", Avx512});
#endif
  std::cout << "vectors_test: the paths held:";
  for (const Path &path : paths) std::cout << ' ' << path.name;
  std::cout << std::endl;
  V16i drawn{};
  for (int lane = 0; lane < 16; ++lane) drawn[lane] = kLanes[lane].draw;
  for (const Path &path : paths) {
    V16i by_ten{};
    V16i by_five{};
    path.remainders(drawn, by_ten, by_five);
    for (int lane = 0; lane < 16; ++lane) {
      EXPECT_EQ(by_ten[lane], kLanes[lane].by_ten) << path.name << ", lane " << lane;
      EXPECT_EQ(by_five[lane], kLanes[lane].by_five) << path.name << ", lane " << lane;
    }
  }
}

}  // namespace
