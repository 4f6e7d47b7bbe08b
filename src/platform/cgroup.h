// What the Linux control groups of the process allow it: the memory their
// limits leave and the processors their CPU quotas grant. Read from the
// control group file systems, of either version, for the process's own
// group and every ancestor up to the top that the process can see.
#ifndef PERFEKTGAS_PLATFORM_CGROUP_H
#define PERFEKTGAS_PLATFORM_CGROUP_H

#if defined(__linux__)

#include <cstdint>
#include <optional>
#include <string>

// Where the control group figures are read from: the process's own files
// and the real file system, unless a test points them into a tree of its
// own.
struct CgroupFiles {
  std::string cgroups = "/proc/self/cgroup";    // the process's control groups
  std::string mounts = "/proc/self/mountinfo";  // where their file systems are
  std::string root;  // put before every mount point; empty for the real root
};

// What the tightest memory limit leaves, and that limit.
struct CgroupMemory {
  std::uint64_t left;   // bytes
  std::uint64_t limit;  // bytes, the limit of the group that leaves `left`
};

// The least memory left below a limit by the process's control group and
// each ancestor with a memory limit, in either version of the control group
// file system: the limit less the group's working set (its usage less its
// inactive file cache, which the kernel reclaims before it runs out), 0
// when the working set exceeds the limit; with it, the limit that leaves
// it (the first found of equal ones). Nothing when no group visible to the
// process has a limit, or the figures cannot be read.
std::optional<CgroupMemory> CgroupMemoryLeft(const CgroupFiles &files = CgroupFiles{});

// The fewest processors that the CPU quotas of the process's control group
// and its ancestors grant, each quota divided by its period and rounded up
// (a quota of 1.5 processors grants 2); at least 1. Nothing when no group
// visible to the process has a quota, or the figures cannot be read.
std::optional<unsigned> CgroupCpus(const CgroupFiles &files = CgroupFiles{});

#endif

#endif
