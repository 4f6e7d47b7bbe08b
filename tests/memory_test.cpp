/*
 * Checks the refusal of runs that need too much memory, and the reading of what control group
 * limits leave. CheckMemory is given made-up amounts, and AvailableMemory is held against the real
 * machine. For CgroupMemoryLeft, each entry of kTrees describes a process table, a mount table and
 * the group files. The fixture writes these below a temporary directory, points a CgroupFiles at
 * them and compares the answer with the entry's left_mib.
 */
#include "memory.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "failure.h"
#include "failure_of.h"

namespace {

// The braces hold the bytes available and whether a control group limit set that figure. Need
// equal to the amount available passes with either flag; the flag changes only the wording of a
// refusal.
TEST(CheckMemory, RefusesRunsBeyondTheMemoryThereIs) {
  EXPECT_NO_THROW(CheckMemory(0, 0, {0, false}));
  EXPECT_NO_THROW(CheckMemory(10, 960, {960, false}));
  EXPECT_NO_THROW(CheckMemory(10, 960, {960, true}));
  EXPECT_EQ(FailureOf(
                [] {
                  CheckMemory(10, 960, {959, false});
                },
                kNoMemory),
            "a run of 10 particles needs 960 bytes (0.0 MiB) of memory, but only 0.0 MiB is "
            "available");
  EXPECT_EQ(FailureOf(
                [] {
                  CheckMemory(300000000, 28800000000, {std::uint64_t{24} << 30, false});
                },
                kNoMemory),
            "a run of 300000000 particles needs 28800000000 bytes (26.8 GiB) of memory, but only "
            "24.0 GiB is available");
}

TEST(CheckMemory, SaysWhenAMemoryLimitRefusesTheRun) {
  // 20833334 * 96 bytes is 1.86 GiB; the limit leaves 500 MiB.
  EXPECT_EQ(FailureOf(
                [] {
                  // The need is passed in and not worked out from the count: 16 MiB is far from
                  // 2147483647 * 96 bytes, and the message repeats both as given.
                  CheckMemory(2147483647, std::uint64_t{16} << 20, {8u << 20, true});
                },
                kNoMemory),
            "a run of 2147483647 particles needs 16777216 bytes (16.0 MiB) of memory, but the "
            "memory limit of the program's control group leaves only 8.0 MiB");
  EXPECT_EQ(FailureOf(
                [] {
                  // Each amount gets its own unit: the need is shown in GiB and what is left,
                  // being less than one GiB, in MiB.
                  CheckMemory(20833334, 2000000064, {500u << 20, true});
                },
                kNoMemory),
            "a run of 20833334 particles needs 2000000064 bytes (1.9 GiB) of memory, but the "
            "memory limit of the program's control group leaves only 500.0 MiB");
}

TEST(AvailableMemory, IsSomeOfTheMachinesMemoryAndNoMoreThanItsLimitsLeave) {
  const MemoryLeft available = AvailableMemory();
  // Both factors are widened before the multiplication, so the product is formed in 64 bits even
  // where long has 32.
  const auto physical = static_cast<std::uint64_t>(sysconf(_SC_PHYS_PAGES)) *
                        static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
  EXPECT_GT(available.bytes, 0u);
  EXPECT_LE(available.bytes, physical);
  // Called without arguments, CgroupMemoryLeft looks at the process running the test. What it
  // finds depends on the machine, so only relations between the figures can be checked.
  if (const std::optional<std::uint64_t> left = CgroupMemoryLeft(); left) {
    EXPECT_LE(available.bytes, *left);
  } else {
    // Without a control group limit the figure must not be marked as limited, or a refusal would
    // blame a limit that does not exist.
    EXPECT_FALSE(available.limited);
  }
}

constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;

// The largest limit cgroup v1 writes, its "no limit".
const char *const kV1None = "9223372036854771712\n";

// In each line the fourth field is the part of the hierarchy that is mounted and the fifth is the
// mount point. The type and the options naming the controllers follow the lone dash. Fields such
// as shared:12 may or may not stand before the dash, so the fields after it have no fixed
// position.
const char *const kV1Mounts =
    "25 1 8:1 / / rw,relatime - ext4 /dev/sda1 rw\n"
    "32 25 0:29 / /sys/fs/cgroup rw,relatime - tmpfs tmpfs rw,mode=755\n"
    "33 32 0:30 / /sys/fs/cgroup/cpu,cpuacct rw,relatime - cgroup cgroup rw,cpu,cpuacct\n"
    "36 32 0:33 / /sys/fs/cgroup/memory rw,relatime shared:12 - cgroup cgroup rw,memory\n"
    "42 32 0:39 / /sys/fs/cgroup/unified rw,relatime - cgroup2 cgroup2 rw\n";

// Here the version 2 hierarchy sits directly at /sys/fs/cgroup, not in a subdirectory as in the
// version 1 table.
const char *const kV2Mounts =
    "25 1 8:1 / / rw,relatime - ext4 /dev/sda1 rw\n"
    "30 25 0:26 / /sys/fs/cgroup rw,nosuid,nodev,noexec,relatime shared:4 - cgroup2 cgroup2 "
    "rw,nsdelegate,memory_recursiveprot\n";

// Takes MiB and gives the form of a limit or usage file: the bytes in decimal and a newline.
std::string Bytes(std::uint64_t mib) { return std::to_string(mib * kMiB) + "\n"; }

// The plain inactive_file is a decoy of 1 byte; total_inactive_file, which includes the groups
// below, is the one to subtract. With the decoy the first tree would leave about 400 MiB instead
// of 500.
std::string V1Stat(std::uint64_t inactive_mib) {
  return "cache 0\nrss 0\ninactive_file 1\nactive_file 0\ntotal_cache 0\ntotal_inactive_file " +
         std::to_string(inactive_mib * kMiB) + "\ntotal_active_file 0\n";
}

// Version 2 has no total_ lines, since its plain figures already include the groups below.
std::string V2Stat(std::uint64_t inactive_mib) {
  return "anon 0\nfile 0\nactive_anon 0\ninactive_file " + std::to_string(inactive_mib * kMiB) +
         "\nactive_file 0\n";
}

// One case. left_mib without a value means that no limit applies, which differs from 0, a limit
// with nothing left. Files may be left out: the tree with a blank in its mount point has a limit
// of 256 MiB and no usage file, and expects all 256.
struct Tree {
  const char *name;
  std::string cgroups;                       // the process's /proc/self/cgroup
  std::string mounts;                        // its /proc/self/mountinfo
  // The keys are absolute paths as the process would see them, with blanks written plainly even
  // where the mount table escapes them as \040.
  std::map<std::string, std::string> files;  // below the fake root
  std::optional<std::uint64_t> left_mib;
};

// Control group trees built by hand, each with what its limits leave.
const Tree kTrees[] = {
    {"v1, an ancestor's limit tighter than the leaf's",
     "12:pids:/outer/inner\n4:memory:/outer/inner\n3:cpu,cpuacct:/\n0::/\n",
     kV1Mounts,
     {{"/sys/fs/cgroup/memory/memory.limit_in_bytes", kV1None},
      {"/sys/fs/cgroup/memory/memory.usage_in_bytes", Bytes(5000)},
      {"/sys/fs/cgroup/memory/outer/memory.limit_in_bytes", Bytes(1000)},
      {"/sys/fs/cgroup/memory/outer/memory.usage_in_bytes", Bytes(600)},
      {"/sys/fs/cgroup/memory/outer/memory.stat", V1Stat(100)},
      {"/sys/fs/cgroup/memory/outer/inner/memory.limit_in_bytes", Bytes(2048)},
      {"/sys/fs/cgroup/memory/outer/inner/memory.usage_in_bytes", Bytes(300)},
      {"/sys/fs/cgroup/memory/outer/inner/memory.stat", V1Stat(50)}},
     500},  // 1000 - (600 - 100); the leaf leaves 2048 - 250
    {"v1, the leaf's limit tighter than an ancestor's",
     "4:memory:/outer/inner\n",
     kV1Mounts,
     {{"/sys/fs/cgroup/memory/outer/memory.limit_in_bytes", Bytes(4096)},
      {"/sys/fs/cgroup/memory/outer/memory.usage_in_bytes", Bytes(600)},
      {"/sys/fs/cgroup/memory/outer/inner/memory.limit_in_bytes", Bytes(500)},
      {"/sys/fs/cgroup/memory/outer/inner/memory.usage_in_bytes", Bytes(300)},
      {"/sys/fs/cgroup/memory/outer/inner/memory.stat", V1Stat(120)}},
     320},  // 500 - (300 - 120)
    {"v1 without a limit anywhere",
     "4:memory:/outer\n",
     kV1Mounts,
     {{"/sys/fs/cgroup/memory/memory.limit_in_bytes", kV1None},
      {"/sys/fs/cgroup/memory/outer/memory.limit_in_bytes", kV1None},
      {"/sys/fs/cgroup/memory/outer/memory.usage_in_bytes", Bytes(600)}},
     std::nullopt},
    {"v1 in a container: the mount's top is the process's group",
     "4:memory:/docker/abc/job\n",
     "36 32 0:33 /docker/abc /sys/fs/cgroup/memory ro - cgroup cgroup rw,memory\n",
     {{"/sys/fs/cgroup/memory/memory.limit_in_bytes", Bytes(700)},
      {"/sys/fs/cgroup/memory/memory.usage_in_bytes", Bytes(100)},
      {"/sys/fs/cgroup/memory/job/memory.limit_in_bytes", kV1None}},
     600},
    {"v1 with a blank in the mount point",
     "4:memory:/g\n",
     "36 32 0:33 / /cgroup\\040memory rw - cgroup cgroup rw,memory\n",
     {{"/cgroup memory/g/memory.limit_in_bytes", Bytes(256)}},
     256},
    {"v2, an ancestor's limit tighter than the leaf's",
     "0::/a/b/c\n",
     kV2Mounts,
     {{"/sys/fs/cgroup/memory.current", Bytes(9000)},
      {"/sys/fs/cgroup/a/memory.max", Bytes(800)},
      {"/sys/fs/cgroup/a/memory.current", Bytes(200)},
      {"/sys/fs/cgroup/a/memory.stat", V2Stat(50)},
      {"/sys/fs/cgroup/a/b/memory.max", "max\n"},
      {"/sys/fs/cgroup/a/b/memory.current", Bytes(150)},
      {"/sys/fs/cgroup/a/b/c/memory.max", Bytes(1024)},
      {"/sys/fs/cgroup/a/b/c/memory.current", Bytes(100)},
      {"/sys/fs/cgroup/a/b/c/memory.stat", V2Stat(10)}},
     650},  // 800 - (200 - 50); the leaf leaves 1024 - 90
    {"v2, the leaf's limit tighter than an ancestor's",
     "0::/a/b\n",
     kV2Mounts,
     {{"/sys/fs/cgroup/a/memory.max", Bytes(800)},
      {"/sys/fs/cgroup/a/memory.current", Bytes(200)},
      {"/sys/fs/cgroup/a/b/memory.max", Bytes(300)},
      {"/sys/fs/cgroup/a/b/memory.current", Bytes(100)},
      {"/sys/fs/cgroup/a/b/memory.stat", V2Stat(40)}},
     240},  // 300 - (100 - 40)
    {"v2, a working set beyond the limit leaves nothing",
     "0::/a\n",
     kV2Mounts,
     {{"/sys/fs/cgroup/a/memory.max", Bytes(100)},
      {"/sys/fs/cgroup/a/memory.current", Bytes(180)},
      {"/sys/fs/cgroup/a/memory.stat", V2Stat(20)}},
     0},
    {"v2, inactive cache beyond the usage counts as no working set",
     "0::/a\n",
     kV2Mounts,
     {{"/sys/fs/cgroup/a/memory.max", Bytes(100)},
      {"/sys/fs/cgroup/a/memory.current", Bytes(10)},
      {"/sys/fs/cgroup/a/memory.stat", V2Stat(20)}},
     100},
    {"v2 with \"max\" all the way up",
     "0::/a/b\n",
     kV2Mounts,
     {{"/sys/fs/cgroup/a/memory.max", "max\n"}, {"/sys/fs/cgroup/a/b/memory.max", "max\n"}},
     std::nullopt},
    {"v2 in its own namespace: the group is the root",
     "0::/\n",
     kV2Mounts,
     {{"/sys/fs/cgroup/memory.max", Bytes(2048)}, {"/sys/fs/cgroup/memory.current", Bytes(48)}},
     2000},
    {"v1 and v2 side by side: the tighter counts",
     "4:memory:/m\n0::/u\n",
     kV1Mounts,
     {{"/sys/fs/cgroup/memory/m/memory.limit_in_bytes", Bytes(900)},
      {"/sys/fs/cgroup/unified/u/memory.max", Bytes(400)}},
     400},
    {"a group outside every mount",
     "4:memory:/elsewhere\n",
     "36 32 0:33 /docker/abc /sys/fs/cgroup/memory ro - cgroup cgroup rw,memory\n",
     {{"/sys/fs/cgroup/memory/memory.limit_in_bytes", Bytes(700)}},
     std::nullopt},
    {"no memory controller mounted",
     "4:memory:/g\n",
     "33 32 0:30 / /sys/fs/cgroup/cpu rw - cgroup cgroup rw,cpu\n",
     {{"/sys/fs/cgroup/cpu/g/memory.limit_in_bytes", Bytes(700)}},
     std::nullopt},
    {"an unreadable process table",
     "",
     kV2Mounts,
     {{"/sys/fs/cgroup/memory.max", Bytes(700)}},
     std::nullopt},
};

// Owns one temporary directory per test, which holds the two tables and, under "fake", the tree of
// group files.
class CgroupMemoryLeftTest : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char dir[] = "/tmp/perfektgas-cgroup-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    root_ = dir;
  }
  void TearDown() override { std::filesystem::remove_all(root_); }

  // Lays out `tree` in the temporary directory and reads it.
  std::optional<std::uint64_t> Read(const Tree &tree) {
    const std::filesystem::path fake = root_ / "fake";
    // All trees share one directory. A limit left over from the tree before could be the tighter
    // one and change the result.
    std::filesystem::remove_all(fake);
    for (const auto &[path, text] : tree.files) {
      // The strings are joined because `path` starts with a slash: the / operator of
      // std::filesystem would drop the left side and yield the real /sys path.
      const std::filesystem::path file = fake.string() + path;
      std::filesystem::create_directories(file.parent_path());
      // The unnamed stream is closed at the end of the statement, so the text is in the file
      // before it is read.
      std::ofstream(file) << text;
    }
    CgroupFiles files;
    files.cgroups = (root_ / "cgroup").string();
    files.mounts = (root_ / "mountinfo").string();
    // Put before the mount points found in the table, so that /sys/fs/cgroup is looked up below
    // the fake root.
    files.root = fake.string();
    // An entry with no process table must find the file absent, not the one written for the tree
    // before. The mount table needs no removal, because opening it for writing empties it.
    std::filesystem::remove(files.cgroups);
    if (!tree.cgroups.empty()) std::ofstream(files.cgroups) << tree.cgroups;
    std::ofstream(files.mounts) << tree.mounts;
    return CgroupMemoryLeft(files);
  }

  std::filesystem::path root_;
};

// Each group leaves its limit less its working set, which is usage less inactive file cache, and
// the least over the group and its ancestors counts. For the first version 2 tree, /a leaves 800 -
// (200 - 50) = 650 MiB and /a/b/c leaves 1024 - (100 - 10) = 934, so 650 is expected.
TEST_F(CgroupMemoryLeftTest, IsTheLeastThatTheLimitsOfTheGroupAndItsAncestorsLeave) {
  for (const Tree &tree : kTrees) {
    const std::optional<std::uint64_t> left = Read(tree);
    if (tree.left_mib) {
      // An optional without a value equals no number, so a missed limit fails here even where 0 is
      // expected.
      EXPECT_EQ(left, *tree.left_mib * kMiB) << tree.name;
    } else {
      EXPECT_EQ(left, std::nullopt) << tree.name;
    }
  }
}

}  // namespace
