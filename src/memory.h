// The memory a run needs, and the memory the system and the limits placed
// on the process leave it.
#ifndef PERFEKTGAS_MEMORY_H
#define PERFEKTGAS_MEMORY_H

#include <cstdint>
#include <optional>
#include <string>

// Bytes of memory a run can still obtain without running out.
struct MemoryLeft {
  std::uint64_t bytes;
  // True when a memory limit of the process's control group, not the
  // system as a whole, leaves no more than `bytes`.
  bool limited;
};

// The least of: the system's available memory (the kernel's estimate where
// it has one, the free physical memory elsewhere, the largest value when it
// cannot be told) and, on Linux, what the memory limits of the process's
// control group and its ancestors leave.
MemoryLeft AvailableMemory();

#if defined(__linux__)
// Where the control group figures are read from: the process's own files
// and the real file system, unless a test points them into a tree of its
// own.
struct CgroupFiles {
  std::string cgroups = "/proc/self/cgroup";    // the process's control groups
  std::string mounts = "/proc/self/mountinfo";  // where their file systems are
  std::string root;  // put before every mount point; empty for the real root
};

// The least memory left below a limit by the process's control group and
// each ancestor with a memory limit, in either version of the control group
// file system: the limit less the group's working set (its usage less its
// inactive file cache, which the kernel reclaims before it runs out), 0
// when the working set exceeds the limit. Nothing when no group visible to
// the process has a limit, or the figures cannot be read.
std::optional<std::uint64_t> CgroupMemoryLeft(const CgroupFiles &files = CgroupFiles{});
#endif

// What the program says, after its name, when memory ran out elsewhere than
// in the particle arrays.
inline constexpr const char kOutOfMemory[] = "ran out of memory";

// Sets aside a little memory that the first failure to obtain memory
// releases before it throws std::bad_alloc: with none left at all, even
// the exception could not be made, and the program would end with a bare
// abort. Should memory run out with the reserve gone or never had, the
// program says kOutOfMemory and ends with kNoMemory at once.
void ReserveForFailure();

// Throws a Failure with kNoMemory, saying whether a memory limit is what
// refuses it, when a run of `count` particles that needs `needed` bytes
// needs more than `left`.
void CheckMemory(std::int32_t count, std::uint64_t needed, const MemoryLeft &left);

#endif
