#include "platform/memory.h"

#include <gtest/gtest.h>
#if defined(__linux__)
#include <sys/resource.h>
#include <sys/wait.h>
#endif
#include <unistd.h>

#include <cstdint>
#include <cstdio>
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

TEST(CheckAddressSpace, NamesTheAmountsAndTheLimit) {
  EXPECT_NO_THROW(CheckAddressSpace(1000, 12 * kMiB, {12 * kMiB, 20 * kMiB}));
  EXPECT_EQ(FailureOf(
                [] {
                  CheckAddressSpace(2147483647, 12 * kMiB + 1, {12 * kMiB, 20 * kMiB});
                },
                kNoMemory),
            "a run of 2147483647 particles needs 12.0 MiB of address space; 12.0 MiB left under "
            "the address-space limit of 20.0 MiB");
  EXPECT_EQ(FailureOf(
                [] {
                  CheckAddressSpace(1, 3 * kMiB, {kMiB, 62 * kMiB, "the data limit"});
                },
                kNoMemory),
            "a run of 1 particle needs 3.0 MiB of address space; 1.0 MiB left under the data "
            "limit of 62.0 MiB");
}

#if defined(__linux__)
// Sets the calling process's limit of `resource` to `limit`; true when it
// reads back so. qemu's user mode keeps the address-space and data limits
// for itself (the program's setrlimit and prlimit of them succeed and
// change nothing), yet hands the program the host's limits and counts of
// its one process: there the host's prlimit sets them, on this process
// from outside.
bool SetOwnLimit(int resource, const rlimit &limit) {
  const auto holds = [&] {
    rlimit now{};
    return getrlimit(resource, &now) == 0 && now.rlim_cur == limit.rlim_cur &&
           now.rlim_max == limit.rlim_max;
  };
  if (setrlimit(resource, &limit) != 0) return false;
  if (holds()) return true;
  const auto bound = [](rlim_t value) {
    return value == RLIM_INFINITY ? std::string("unlimited") : std::to_string(value);
  };
  const std::string pid = "--pid=" + std::to_string(getpid());
  const std::string set = std::string(resource == RLIMIT_AS ? "--as=" : "--data=") +
                          bound(limit.rlim_cur) + ":" + bound(limit.rlim_max);
  const pid_t setter = fork();
  if (setter < 0) return false;
  if (setter == 0) {
    execl("/usr/bin/prlimit", "prlimit", pid.c_str(), set.c_str(), static_cast<char *>(nullptr));
    _exit(127);
  }
  int status = 0;
  return waitpid(setter, &status, 0) == setter && WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
         holds();
}

// Of an address-space limit and a data limit, the one that leaves less
// is the limit, named; neither, none. Each case in a child of its own,
// whose limits the test sets 1 TiB and 2 TiB beyond what each counts now.
TEST(AddressSpaceLimit, IsTheLimitThatLeavesLessOfAddressSpaceOrOfData) {
  constexpr std::uint64_t kTiB = kGiB << 10;
  struct Case {
    const char *what;
    std::uint64_t space_beyond;  // 0: no such limit
    std::uint64_t data_beyond;
    const char *name;  // nullptr: no limit
  };
  const Case cases[] = {
      {"neither", 0, 0, nullptr},
      {"an address-space limit", kTiB, 0, "the address-space limit"},
      {"a data limit", 0, kTiB, "the data limit"},
      {"the address space leaves less", kTiB, 2 * kTiB, "the address-space limit"},
      {"the data leaves less", 2 * kTiB, kTiB, "the data limit"},
  };
  for (const Case &c : cases) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // statm: the address space, then the data and stack, in pages.
      unsigned long long pages[7] = {};
      std::FILE *const statm = std::fopen("/proc/self/statm", "r");
      if (statm == nullptr ||
          std::fscanf(statm, "%llu %llu %llu %llu %llu %llu", &pages[0], &pages[1], &pages[2],
                      &pages[3], &pages[4], &pages[5]) != 6) {
        _exit(10);
      }
      std::fclose(statm);
      const auto page = static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
      const std::uint64_t set[] = {pages[0] * page + c.space_beyond,
                                   pages[5] * page + c.data_beyond};
      std::uint64_t limit = 0;
      for (int which = 0; which < 2; ++which) {
        rlimit now{};
        getrlimit(which == 0 ? RLIMIT_AS : RLIMIT_DATA, &now);
        // No limit where the case sets none: as far as the hard one allows.
        const bool none = (which == 0 ? c.space_beyond : c.data_beyond) == 0;
        if (none && now.rlim_max != RLIM_INFINITY) _exit(17);
        now.rlim_cur = none ? RLIM_INFINITY : set[which];
        if (!SetOwnLimit(which == 0 ? RLIMIT_AS : RLIMIT_DATA, now)) _exit(11);
      }
      const std::optional<AddressSpaceLeft> left = AddressSpaceLimit();
      if (c.name == nullptr) _exit(left ? 12 : 0);
      if (!left) _exit(13);
      if (std::string(left->name) != c.name) _exit(14);
      limit = std::string(c.name) == "the data limit" ? set[1] : set[0];
      if (left->limit != limit) _exit(15);
      // What counts against it moved little since it was read.
      if (left->bytes > kTiB || left->bytes < kTiB - 64 * kMiB) _exit(16);
      _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status)) << c.what;
    EXPECT_EQ(WEXITSTATUS(status), 0) << c.what
                                      << " (10: statm unread, 11: a limit not set, 12: "
                                         "a limit found, 13: none, 14: another named, 15: "
                                         "another limit, 16: what is left, 17: a hard limit)";
  }
}
#endif

}  // namespace
