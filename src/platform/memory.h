// The memory that the system and the limits placed on the process leave
// a run.
#ifndef PERFEKTGAS_PLATFORM_MEMORY_H
#define PERFEKTGAS_PLATFORM_MEMORY_H

#include <cstdint>
#include <optional>

// Bytes of memory a run can still obtain without running out.
struct MemoryLeft {
  std::uint64_t bytes;
  // The memory limit, in bytes, of the control group (the process's or an
  // ancestor) that leaves only `bytes`; nothing when the system as a whole
  // has no more than `bytes` available.
  std::optional<std::uint64_t> limit;
};

// The least of: the system's available memory (the kernel's estimate where
// it has one, the free physical memory elsewhere, the largest value when it
// cannot be told) and, on Linux, what the memory limits of the process's
// control group and its ancestors leave.
MemoryLeft AvailableMemory();

#endif
