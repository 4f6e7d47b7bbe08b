#include "model/storage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <new>

namespace {

// Sizes around the point where arrays get a mapping of their own, so that
// both kinds of storage are obtained, written to the last element and
// released; the sanitizers and valgrind see any overrun or leak.
TEST(Storage, ObtainsWritableArraysOfEverySize) {
  const std::size_t huge = (std::size_t{2} << 20) / sizeof(Vektor);
  for (const std::size_t count :
       {std::size_t{0}, std::size_t{1}, huge - 1, huge, huge + 1, 3 * huge + 12345}) {
    Vektor *const array = ObtainArray(count);
    ASSERT_NE(array, nullptr);
    for (std::size_t i = 0; i < count; ++i) array[i] = {static_cast<double>(i), 2.0, 3.0};
    if (count > 0) {
      EXPECT_EQ(array[count - 1].x, static_cast<double>(count - 1));
    }
    ReleaseArray(array, count);
  }
  ReleaseArray(nullptr, 5);
}

#if defined(__linux__)
TEST(Storage, AlignsLargeArraysToHugePages) {
  const std::size_t count = 1000000;
  Vektor *const array = ObtainArray(count);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(array) % (std::uintptr_t{2} << 20), 0u);
  ReleaseArray(array, count);
}
#endif

TEST(Storage, RefusesImpossibleSizes) {
  EXPECT_THROW(ObtainArray(SIZE_MAX / sizeof(Vektor) + 1), std::bad_alloc);
  EXPECT_THROW(ObtainArray(SIZE_MAX / sizeof(Vektor)), std::bad_alloc);
}

}  // namespace
