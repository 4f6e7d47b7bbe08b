/*
 * Checks how byte counts are put into words, when a run is refused for want of memory, and whether
 * the memory reported for this machine is plausible. The first two work on fixed numbers, so their
 * messages can be compared word for word. The last depends on the machine, so it is only held
 * against the physical memory and the control group's own figures.
 */
#include "platform/memory.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "engine/failure.h"
#include "engine/memory_check.h"
#include "platform/cgroup.h"
#include "support/failure_of.h"

namespace {

constexpr std::uint64_t kKiB = 1024;
constexpr std::uint64_t kMiB = kKiB << 10;
constexpr std::uint64_t kGiB = kMiB << 10;

TEST(ReadableSize, HasOneDecimalInTheLargestUnitThatReachesOne) {
  // A size moves up a unit as soon as it would round to 1.0 there, which is at 0.95 of it: 0.95
  // GiB is 1020054732.8 bytes, so 1020054732 stays at 972.8 MiB and 1020054733 becomes 1.0 GiB.
  // The greatest value leaves no room to add anything in 64 bits before dividing.
  const std::pair<std::uint64_t, const char *> cases[] = {
      {0, "0.0 KiB"},
      {96, "0.1 KiB"},   // 0.094
      {960, "0.9 KiB"},  // 0.9375
      {1023, "1.0 KiB"},
      {kKiB, "1.0 KiB"},
      {kKiB + 51, "1.0 KiB"},   // 1.0498
      {kKiB + 52, "1.1 KiB"},   // 1.0508
      {kKiB + 256, "1.3 KiB"},  // 1.25 exactly, rounded half up
      {kMiB - 1, "1.0 MiB"},    // 1024.0 KiB once rounded
      {kMiB, "1.0 MiB"},
      {96000000, "91.6 MiB"},  // 91.553
      {500 * kMiB, "500.0 MiB"},
      {1020054732, "972.8 MiB"},  // just below 0.95 GiB
      {1020054733, "1.0 GiB"},    // just above
      {kGiB, "1.0 GiB"},
      {2000000064, "1.9 GiB"},                                           // 1.863
      {9600000000, "8.9 GiB"},                                           // 8.941
      {28800000000, "26.8 GiB"},                                         // 26.822
      {std::numeric_limits<std::uint64_t>::max(), "17179869184.0 GiB"},  // 2^34 less a bit
  };
  for (const auto &[bytes, text] : cases) EXPECT_EQ(ReadableSize(bytes), text) << bytes;
}

TEST(CheckMemory, RefusesRunsBeyondTheMemoryThereIs) {
  EXPECT_NO_THROW(CheckMemory(0, 0, {0, std::nullopt}));
  // Needing exactly what is available is allowed; the refusal below starts one byte short.
  EXPECT_NO_THROW(CheckMemory(10, 960, {960, std::nullopt}));
  EXPECT_NO_THROW(CheckMemory(10, 960, {960, 960}));
  EXPECT_EQ(FailureOf(
                [] {
                  // The bytes are compared, not the rounded sizes, so both sizes in the message
                  // can read 0.9 KiB.
                  CheckMemory(10, 960, {959, std::nullopt});
                },
                kNoMemory),
            "a run of 10 particles needs 0.9 KiB; 0.9 KiB available");
  EXPECT_EQ(FailureOf(
                [] {
                  // A single particle also checks the singular in the message.
                  CheckMemory(1, 96, {95, std::nullopt});
                },
                kNoMemory),
            "a run of 1 particle needs 0.1 KiB; 0.1 KiB available");
  EXPECT_EQ(FailureOf(
                [] {
                  CheckMemory(300000000, 28800000000, {24 * kGiB, std::nullopt});
                },
                kNoMemory),
            "a run of 300000000 particles needs 26.8 GiB; 24.0 GiB available");
}

TEST(CheckMemory, NamesTheControlGroupsLimitWhenItSetsWhatIsLeft) {
  EXPECT_EQ(FailureOf(
                [] {
                  // The need is taken as passed in, not worked out from the particles: 16 MiB is
                  // far less than one byte for each. It would fit the limit of 64 MiB, but what
                  // counts is the 8 MiB left under it.
                  CheckMemory(2147483647, 16 * kMiB, {8 * kMiB, 64 * kMiB});
                },
                kNoMemory),
            "a run of 2147483647 particles needs 16.0 MiB; 8.0 MiB available under the control "
            "group's limit of 64.0 MiB");
  // 20833334 * 96 bytes is 1.86 GiB; the limit leaves 500 MiB of its 3 GiB.
  EXPECT_EQ(FailureOf(
                [] {
                  // Each size picks its own unit, so MiB and GiB can stand in one message.
                  CheckMemory(20833334, 2000000064, {500 * kMiB, 3 * kGiB});
                },
                kNoMemory),
            "a run of 20833334 particles needs 1.9 GiB; 500.0 MiB available under the control "
            "group's limit of 3.0 GiB");
  // 10^8 * 96 bytes is 8.94 GiB; 3 GiB and 100 MiB are 3.098 GiB.
  EXPECT_EQ(FailureOf(
                [] {
                  CheckMemory(100000000, 9600000000, {3 * kGiB + 100 * kMiB, 4 * kGiB});
                },
                kNoMemory),
            "a run of 100000000 particles needs 8.9 GiB; 3.1 GiB available under the control "
            "group's limit of 4.0 GiB");
}

TEST(AvailableMemory, IsSomeOfTheMachinesMemoryAndNoMoreThanItsLimitsLeave) {
  const MemoryLeft available = AvailableMemory();
  // Both factors are widened before multiplying, so the product is formed in 64 bits.
  const auto physical = static_cast<std::uint64_t>(sysconf(_SC_PHYS_PAGES)) *
                        static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
  EXPECT_GT(available.bytes, 0u);
  EXPECT_LE(available.bytes, physical);
  const std::optional<CgroupMemory> group = CgroupMemoryLeft();
  if (group) {
    EXPECT_LE(available.bytes, group->left);
  }
  // A limit is reported only when the control group sets the figure, so the bytes must then equal
  // what the group has left. The ASSERT keeps an empty group from being dereferenced.
  if (available.limit) {
    ASSERT_TRUE(group);
    EXPECT_EQ(available.bytes, group->left);
    EXPECT_EQ(*available.limit, group->limit);
  }
}

}  // namespace
