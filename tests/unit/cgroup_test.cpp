/*
 * Checks how much memory and how many processors the process's control groups leave it, under
 * cgroup v1, v2 and both at once. Each table row holds the text of the process's group list and
 * mount table and the limit files of its groups. The fixture writes a row below a temporary
 * directory and returns the paths, which the functions under test take as their argument. The
 * tests then compare the answer with the row's, where an empty optional stands for no limit at
 * all.
 */
#include "platform/cgroup.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

namespace {

constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;

// The largest limit cgroup v1 writes, its "no limit".
const char *const kV1None = "9223372036854771712\n";

// The memory and cpu controllers have mounts of their own, and a v2 hierarchy without limits in
// most rows sits beside them. The memory line carries the optional field "shared:12" and the cpu
// line none, so the type and options can only be found from the lone "-", not by counting fields.
const char *const kV1Mounts =
    "25 1 8:1 / / rw,relatime - ext4 /dev/sda1 rw\n"
    "32 25 0:29 / /sys/fs/cgroup rw,relatime - tmpfs tmpfs rw,mode=755\n"
    "33 32 0:30 / /sys/fs/cgroup/cpu,cpuacct rw,relatime - cgroup cgroup rw,cpu,cpuacct\n"
    "36 32 0:33 / /sys/fs/cgroup/memory rw,relatime shared:12 - cgroup cgroup rw,memory\n"
    "42 32 0:39 / /sys/fs/cgroup/unified rw,relatime - cgroup2 cgroup2 rw\n";

// One hierarchy for all controllers. The last two literals join into a single line of the mount
// table, so the blank that ends the first of them has to stay.
const char *const kV2Mounts =
    "25 1 8:1 / / rw,relatime - ext4 /dev/sda1 rw\n"
    "30 25 0:26 / /sys/fs/cgroup rw,nosuid,nodev,noexec,relatime shared:4 - cgroup2 cgroup2 "
    "rw,nsdelegate,memory_recursiveprot\n";

// Ends in a newline as the kernel's files do, so reading a number must put up with it: Bytes(1000)
// is "1048576000\n".
std::string Bytes(std::uint64_t mib) { return std::to_string(mib * kMiB) + "\n"; }

// The plain inactive_file of v1 covers the group alone, total_inactive_file its descendants too.
// The plain one is set to 1 byte to tell them apart: read by mistake in the first memory tree, it
// would leave 400 MiB and a byte instead of 500 MiB.
std::string V1Stat(std::uint64_t inactive_mib) {
  return "cache 0\nrss 0\ninactive_file 1\nactive_file 0\ntotal_cache 0\ntotal_inactive_file " +
         std::to_string(inactive_mib * kMiB) + "\ntotal_active_file 0\n";
}

// The counters of v2 take in the descendants already, so here the plain inactive_file is the one
// that counts and there is no total_ line.
std::string V2Stat(std::uint64_t inactive_mib) {
  return "anon 0\nfile 0\nactive_anon 0\ninactive_file " + std::to_string(inactive_mib * kMiB) +
         "\nactive_file 0\n";
}

// What a memory limit leaves and the limit, both in MiB.
struct Left {
  // The limit less the working set, which is the usage without the inactive file cache. Neither
  // difference goes below 0: a limit of 100 with a usage of 180 and a cache of 20 leaves 0, and a
  // usage of 10 with a cache of 20 leaves the whole 100.
  std::uint64_t left_mib;
  // The limit of the group that leaves the least. If two groups leave the same, the process's own
  // group wins over its ancestor: 500 - 100 and 400 - 0 both leave 400, and the limit reported is
  // 400.
  std::uint64_t limit_mib;
};

// A control group tree as the process sees it.
struct Layout {
  // An empty text means that the file does not exist, not that it is empty; LayOut sees to that.
  std::string cgroups;                       // the process's /proc/self/cgroup
  std::string mounts;                        // its /proc/self/mountinfo
  // Keys are absolute paths as the process would see them, and LayOut puts the fake root in front.
  // A file left out of the map is missing from the tree, which is how a row has a group without a
  // limit or a usage.
  std::map<std::string, std::string> files;  // below the fake root
};

struct MemoryTree {
  const char *name;
  Layout layout;
  // Empty if no limit applies, which is not the same as Left{0, 100}, a limit that leaves nothing.
  std::optional<Left> left;
};

// Control group trees built by hand, each with what its limits leave and
// the limit that leaves it.
const MemoryTree kMemoryTrees[] = {
    {"v1, an ancestor's limit tighter than the leaf's",
     {"12:pids:/outer/inner\n4:memory:/outer/inner\n3:cpu,cpuacct:/\n0::/\n",
      kV1Mounts,
      {{"/sys/fs/cgroup/memory/memory.limit_in_bytes", kV1None},
       {"/sys/fs/cgroup/memory/memory.usage_in_bytes", Bytes(5000)},
       {"/sys/fs/cgroup/memory/outer/memory.limit_in_bytes", Bytes(1000)},
       {"/sys/fs/cgroup/memory/outer/memory.usage_in_bytes", Bytes(600)},
       {"/sys/fs/cgroup/memory/outer/memory.stat", V1Stat(100)},
       {"/sys/fs/cgroup/memory/outer/inner/memory.limit_in_bytes", Bytes(2048)},
       {"/sys/fs/cgroup/memory/outer/inner/memory.usage_in_bytes", Bytes(300)},
       {"/sys/fs/cgroup/memory/outer/inner/memory.stat", V1Stat(50)}}},
     Left{500, 1000}},  // 1000 - (600 - 100); the leaf leaves 2048 - 250
    {"v1, the leaf's limit tighter than an ancestor's",
     {"4:memory:/outer/inner\n",
      kV1Mounts,
      {{"/sys/fs/cgroup/memory/outer/memory.limit_in_bytes", Bytes(4096)},
       {"/sys/fs/cgroup/memory/outer/memory.usage_in_bytes", Bytes(600)},
       {"/sys/fs/cgroup/memory/outer/inner/memory.limit_in_bytes", Bytes(500)},
       {"/sys/fs/cgroup/memory/outer/inner/memory.usage_in_bytes", Bytes(300)},
       {"/sys/fs/cgroup/memory/outer/inner/memory.stat", V1Stat(120)}}},
     Left{320, 500}},  // 500 - (300 - 120)
    {"v1 without a limit anywhere",
     {"4:memory:/outer\n",
      kV1Mounts,
      {{"/sys/fs/cgroup/memory/memory.limit_in_bytes", kV1None},
       {"/sys/fs/cgroup/memory/outer/memory.limit_in_bytes", kV1None},
       {"/sys/fs/cgroup/memory/outer/memory.usage_in_bytes", Bytes(600)}}},
     std::nullopt},
    {"v1 in a container: the mount's top is the process's group",
     {"4:memory:/docker/abc/job\n",
      "36 32 0:33 /docker/abc /sys/fs/cgroup/memory ro - cgroup cgroup rw,memory\n",
      {{"/sys/fs/cgroup/memory/memory.limit_in_bytes", Bytes(700)},
       {"/sys/fs/cgroup/memory/memory.usage_in_bytes", Bytes(100)},
       {"/sys/fs/cgroup/memory/job/memory.limit_in_bytes", kV1None}}},
     Left{600, 700}},
    {"v1 with a blank in the mount point",
     {"4:memory:/g\n",
      "36 32 0:33 / /cgroup\\040memory rw - cgroup cgroup rw,memory\n",
      {{"/cgroup memory/g/memory.limit_in_bytes", Bytes(256)}}},
     Left{256, 256}},
    {"v2, an ancestor's limit tighter than the leaf's",
     {"0::/a/b/c\n",
      kV2Mounts,
      {{"/sys/fs/cgroup/memory.current", Bytes(9000)},
       {"/sys/fs/cgroup/a/memory.max", Bytes(800)},
       {"/sys/fs/cgroup/a/memory.current", Bytes(200)},
       {"/sys/fs/cgroup/a/memory.stat", V2Stat(50)},
       {"/sys/fs/cgroup/a/b/memory.max", "max\n"},
       {"/sys/fs/cgroup/a/b/memory.current", Bytes(150)},
       {"/sys/fs/cgroup/a/b/c/memory.max", Bytes(1024)},
       {"/sys/fs/cgroup/a/b/c/memory.current", Bytes(100)},
       {"/sys/fs/cgroup/a/b/c/memory.stat", V2Stat(10)}}},
     Left{650, 800}},  // 800 - (200 - 50); the leaf leaves 1024 - 90
    {"v2, the leaf's limit tighter than an ancestor's",
     {"0::/a/b\n",
      kV2Mounts,
      {{"/sys/fs/cgroup/a/memory.max", Bytes(800)},
       {"/sys/fs/cgroup/a/memory.current", Bytes(200)},
       {"/sys/fs/cgroup/a/b/memory.max", Bytes(300)},
       {"/sys/fs/cgroup/a/b/memory.current", Bytes(100)},
       {"/sys/fs/cgroup/a/b/memory.stat", V2Stat(40)}}},
     Left{240, 300}},  // 300 - (100 - 40)
    {"v2, a working set beyond the limit leaves nothing",
     {"0::/a\n",
      kV2Mounts,
      {{"/sys/fs/cgroup/a/memory.max", Bytes(100)},
       {"/sys/fs/cgroup/a/memory.current", Bytes(180)},
       {"/sys/fs/cgroup/a/memory.stat", V2Stat(20)}}},
     Left{0, 100}},
    {"v2, inactive cache beyond the usage counts as no working set",
     {"0::/a\n",
      kV2Mounts,
      {{"/sys/fs/cgroup/a/memory.max", Bytes(100)},
       {"/sys/fs/cgroup/a/memory.current", Bytes(10)},
       {"/sys/fs/cgroup/a/memory.stat", V2Stat(20)}}},
     Left{100, 100}},
    {"v2 with \"max\" all the way up",
     {"0::/a/b\n",
      kV2Mounts,
      {{"/sys/fs/cgroup/a/memory.max", "max\n"}, {"/sys/fs/cgroup/a/b/memory.max", "max\n"}}},
     std::nullopt},
    {"v2 in its own namespace: the group is the root",
     {"0::/\n",
      kV2Mounts,
      {{"/sys/fs/cgroup/memory.max", Bytes(2048)}, {"/sys/fs/cgroup/memory.current", Bytes(48)}}},
     Left{2000, 2048}},
    {"v1 and v2 side by side: the tighter counts",
     {"4:memory:/m\n0::/u\n",
      kV1Mounts,
      {{"/sys/fs/cgroup/memory/m/memory.limit_in_bytes", Bytes(900)},
       {"/sys/fs/cgroup/unified/u/memory.max", Bytes(400)}}},
     Left{400, 400}},
    {"v2, two limits that leave the same: the group's own counts",
     {"0::/a/b\n",
      kV2Mounts,
      {{"/sys/fs/cgroup/a/memory.max", Bytes(500)},
       {"/sys/fs/cgroup/a/memory.current", Bytes(100)},
       {"/sys/fs/cgroup/a/b/memory.max", Bytes(400)}}},
     Left{400, 400}},
    {"a group outside every mount",
     {"4:memory:/elsewhere\n",
      "36 32 0:33 /docker/abc /sys/fs/cgroup/memory ro - cgroup cgroup rw,memory\n",
      {{"/sys/fs/cgroup/memory/memory.limit_in_bytes", Bytes(700)}}},
     std::nullopt},
    {"no memory controller mounted",
     {"4:memory:/g\n",
      "33 32 0:30 / /sys/fs/cgroup/cpu rw - cgroup cgroup rw,cpu\n",
      {{"/sys/fs/cgroup/cpu/g/memory.limit_in_bytes", Bytes(700)}}},
     std::nullopt},
    {"an unreadable process table",
     {"", kV2Mounts, {{"/sys/fs/cgroup/memory.max", Bytes(700)}}},
     std::nullopt},
};

// Trees with CPU quotas, each with the processors they grant.
struct CpuTree {
  const char *name;
  Layout layout;
  // The quota divided by the period and rounded up, so 150000 / 100000 grants 2 and 1000 / 100000
  // still grants 1. Empty if no group sets a usable quota.
  std::optional<unsigned> cpus;
};

// Version 1 keeps in two files what v2 writes on the one line of cpu.max, and says "no quota" with
// -1 instead of "max". The texts go in as given, so callers supply the newline.
std::map<std::string, std::string> V1Quota(const std::string &dir, const char *quota,
                                           const char *period) {
  return {{dir + "/cpu.cfs_quota_us", quota}, {dir + "/cpu.cfs_period_us", period}};
}

// Besides the rounding, the rows fix what odd input does. A quota of 18446744073709551615 over a
// period of 1 stops at 4294967295, the largest unsigned, instead of wrapping. A line without a
// period, with "1.5" for a quota or with a period of 0 counts as no quota, so a tree of nothing
// else gives an empty answer.
const CpuTree kCpuTrees[] = {
    {"v2, a fraction of a processor rounded up",
     {"0::/a\n", kV2Mounts, {{"/sys/fs/cgroup/a/cpu.max", "150000 100000\n"}}},
     2},
    {"v2, whole processors exactly",
     {"0::/a\n", kV2Mounts, {{"/sys/fs/cgroup/a/cpu.max", "300000 100000\n"}}},
     3},
    {"v2, a microsecond over whole processors",
     {"0::/a\n", kV2Mounts, {{"/sys/fs/cgroup/a/cpu.max", "300001 100000\n"}}},
     4},
    {"v2, a period of its own",
     {"0::/a\n", kV2Mounts, {{"/sys/fs/cgroup/a/cpu.max", "250000 50000\n"}}},
     5},
    {"v2, less than a processor still grants one",
     {"0::/a\n", kV2Mounts, {{"/sys/fs/cgroup/a/cpu.max", "1000 100000\n"}}},
     1},
    {"v2, an ancestor's quota tighter than the leaf's \"max\"",
     {"0::/a/b/c\n",
      kV2Mounts,
      {{"/sys/fs/cgroup/a/cpu.max", "200000 100000\n"},
       {"/sys/fs/cgroup/a/b/cpu.max", "800000 100000\n"},
       {"/sys/fs/cgroup/a/b/c/cpu.max", "max 100000\n"}}},
     2},
    {"v2, the leaf's quota tighter than an ancestor's",
     {"0::/a/b\n",
      kV2Mounts,
      {{"/sys/fs/cgroup/a/cpu.max", "400000 100000\n"},
       {"/sys/fs/cgroup/a/b/cpu.max", "100000 100000\n"}}},
     1},
    {"v2 with \"max\" all the way up",
     {"0::/a/b\n",
      kV2Mounts,
      {{"/sys/fs/cgroup/a/cpu.max", "max 100000\n"},
       {"/sys/fs/cgroup/a/b/cpu.max", "max 100000\n"}}},
     std::nullopt},
    {"v2 in its own namespace: the group is the root",
     {"0::/\n", kV2Mounts, {{"/sys/fs/cgroup/cpu.max", "200000 100000\n"}}},
     2},
    {"v2, a quota of more processors than an unsigned counts",
     {"0::/a\n", kV2Mounts, {{"/sys/fs/cgroup/a/cpu.max", "18446744073709551615 1\n"}}},
     4294967295u},
    {"v2 without the period, with no number, with a period of 0",
     {"0::/a/b/c\n",
      kV2Mounts,
      {{"/sys/fs/cgroup/a/cpu.max", "150000\n"},
       {"/sys/fs/cgroup/a/b/cpu.max", "1.5 1\n"},
       {"/sys/fs/cgroup/a/b/c/cpu.max", "100000 0\n"}}},
     std::nullopt},
    {"v1, an ancestor's quota tighter than the leaf's -1",
     {"12:pids:/job/step\n3:cpu,cpuacct:/job/step\n2:memory:/\n0::/\n", kV1Mounts,
      [] {
        // A lambda, because joining maps takes statements and the table needs an expression. merge
        // moves over only keys not yet present; the directories differ, so nothing stays behind.
        // Only /job has a real quota, 250000 / 100000 = 2.5, hence 3.
        auto files = V1Quota("/sys/fs/cgroup/cpu,cpuacct", "-1\n", "100000\n");
        files.merge(V1Quota("/sys/fs/cgroup/cpu,cpuacct/job", "250000\n", "100000\n"));
        files.merge(V1Quota("/sys/fs/cgroup/cpu,cpuacct/job/step", "-1\n", "100000\n"));
        return files;
      }()},
     3},
    {"v1 with -1 all the way up",
     {"3:cpu,cpuacct:/job\n", kV1Mounts,
      [] {
        // A quota of -1 must be recognized as none at both levels; taken for a number, it would
        // yield some count of processors.
        auto files = V1Quota("/sys/fs/cgroup/cpu,cpuacct", "-1\n", "100000\n");
        files.merge(V1Quota("/sys/fs/cgroup/cpu,cpuacct/job", "-1\n", "100000\n"));
        return files;
      }()},
     std::nullopt},
    {"v1 with a quota and no period",
     {"3:cpu,cpuacct:/job\n",
      kV1Mounts,
      {{"/sys/fs/cgroup/cpu,cpuacct/job/cpu.cfs_quota_us", "50000\n"}}},
     std::nullopt},
    {"v1 in a container: the mount's top is the process's group",
     {"3:cpu,cpuacct:/docker/abc\n",
      "33 32 0:30 /docker/abc /sys/fs/cgroup/cpu ro - cgroup cgroup rw,cpu,cpuacct\n",
      V1Quota("/sys/fs/cgroup/cpu", "50000\n", "20000\n")},
     3},
    {"v1 and v2 side by side: the tighter counts",
     {"3:cpu,cpuacct:/c\n0::/u\n", kV1Mounts,
      [] {
        // Both hierarchies hold a quota for the process, 4 processors by v1 and 2 by v2, and the
        // smaller one is the answer whichever of them is read first.
        auto files = V1Quota("/sys/fs/cgroup/cpu,cpuacct/c", "400000\n", "100000\n");
        files["/sys/fs/cgroup/unified/u/cpu.max"] = "200000 100000\n";
        return files;
      }()},
     2},
    {"v1 with only cpuacct and cpuset, which are not cpu",
     {"3:cpuacct:/g\n4:cpuset:/g\n",
      "33 32 0:30 / /sys/fs/cgroup/cpuacct rw - cgroup cgroup rw,cpuacct\n"
      "34 32 0:31 / /sys/fs/cgroup/cpuset rw - cgroup cgroup rw,cpuset\n",
      [] {
        // These files would grant 1 processor if a controller were matched by the beginning of its
        // name. Only a whole "cpu" among the comma-separated names counts.
        auto files = V1Quota("/sys/fs/cgroup/cpuacct/g", "100000\n", "100000\n");
        files.merge(V1Quota("/sys/fs/cgroup/cpuset/g", "100000\n", "100000\n"));
        return files;
      }()},
     std::nullopt},
    {"a group outside every mount",
     {"3:cpu,cpuacct:/elsewhere\n",
      "33 32 0:30 /docker/abc /sys/fs/cgroup/cpu ro - cgroup cgroup rw,cpu,cpuacct\n",
      V1Quota("/sys/fs/cgroup/cpu", "100000\n", "100000\n")},
     std::nullopt},
    {"an unreadable process table",
     {"", kV2Mounts, {{"/sys/fs/cgroup/cpu.max", "100000 100000\n"}}},
     std::nullopt},
};

// Lays out trees in a temporary directory of its own, for the functions to
// read in place of the process's files.
class CgroupTest : public testing::Test {
 protected:
  void SetUp() override {
    // An array and not a pointer to a literal, since mkdtemp writes the name it chose over the Xs.
    char dir[] = "/tmp/perfektgas-cgroup-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    root_ = dir;
  }
  void TearDown() override { std::filesystem::remove_all(root_); }

  // Replaces the tree laid out before by `layout`; where to read it.
  CgroupFiles LayOut(const Layout &layout) {
    const std::filesystem::path fake = root_ / "fake";
    // One fixture serves all rows of a table, so a limit left over from the row before would
    // otherwise tighten the next one.
    std::filesystem::remove_all(fake);
    for (const auto &[path, text] : layout.files) {
      // The strings are joined on purpose: `path` is absolute, and the path operator / would drop
      // `fake` and aim at the machine's real /sys/fs/cgroup.
      const std::filesystem::path file = fake.string() + path;
      std::filesystem::create_directories(file.parent_path());
      // The temporary stream is closed at the end of the statement, so the text is on disk before
      // LayOut returns.
      std::ofstream(file) << text;
    }
    CgroupFiles files;
    files.cgroups = (root_ / "cgroup").string();
    files.mounts = (root_ / "mountinfo").string();
    files.root = fake.string();
    // Opening a stream would create the file even for an empty text, so the old one is removed
    // first and written again only if there is something to write. That makes the "unreadable
    // process table" rows.
    std::filesystem::remove(files.cgroups);
    if (!layout.cgroups.empty()) std::ofstream(files.cgroups) << layout.cgroups;
    std::ofstream(files.mounts) << layout.mounts;
    return files;
  }

  // Made by SetUp and removed with everything below it by TearDown. The paths LayOut returns point
  // into it, so they hold only during the test, and only until the next LayOut.
  std::filesystem::path root_;
};

// Groups are found relative to the root of their mount: where /docker/abc is mounted, the group
// /docker/abc/job is the directory job below the mount point, and /elsewhere is nowhere. A missing
// usage counts as 0, so a lone limit of 256 leaves 256, and a missing memory.stat as no inactive
// cache, so 700 - 100 leaves 600.
TEST_F(CgroupTest, MemoryLeftIsTheLeastThatTheLimitsOfTheGroupAndItsAncestorsLeave) {
  for (const MemoryTree &tree : kMemoryTrees) {
    const std::optional<CgroupMemory> memory = CgroupMemoryLeft(LayOut(tree.layout));
    EXPECT_EQ(memory.has_value(), tree.left.has_value()) << tree.name;
    // The check above does not end the test, so a row where only one side has a value is reported
    // there and must not be dereferenced here.
    if (!memory || !tree.left) continue;
    EXPECT_EQ(memory->left, tree.left->left_mib * kMiB) << tree.name;
    EXPECT_EQ(memory->limit, tree.left->limit_mib * kMiB) << tree.name;
  }
}

TEST_F(CgroupTest, CpusAreTheFewestThatTheQuotasOfTheGroupAndItsAncestorsGrant) {
  for (const CpuTree &tree : kCpuTrees) {
    // Comparing the optionals covers both questions at once: an empty one equals only another
    // empty one, never a count.
    EXPECT_EQ(CgroupCpus(LayOut(tree.layout)), tree.cpus) << tree.name;
  }
}

}  // namespace
