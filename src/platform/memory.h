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

// What an address-space limit (RLIMIT_AS, `ulimit -v`) or a data limit
// (RLIMIT_DATA, `ulimit -d`: the private writable mappings) leaves the
// process: every such mapping counts against it, even one never touched,
// such as a thread's stack or an allocator arena.
struct AddressSpaceLeft {
  std::uint64_t bytes;  // the limit less what counts against it now
  std::uint64_t limit;  // bytes
  // Which limit: "the address-space limit" or "the data limit".
  const char *name = "the address-space limit";
};

// Of the two limits, the one that leaves less; nothing where the process
// has neither, or they cannot be told.
std::optional<AddressSpaceLeft> AddressSpaceLimit();

// Bytes of address space a thread of the pool takes: its stack (see
// thread.h) and the guard page below it.
std::uint64_t ThreadStackBytes();

// Under an address-space limit, has every thread take its memory from one
// allocator arena: the C library (glibc) otherwise gives each thread that
// allocates an arena of its own, 64 MiB of address space apiece, and a
// study on 15 threads ran out of 400 MB with a few kilobytes in use.
// Elsewhere it changes nothing. Call it before any thread is started.
void ShareAllocatorArenaUnderAddressLimit();

// Bytes of address space the allocator may map beyond what is allocated,
// per thread that allocates: 0 once ShareAllocatorArenaUnderAddressLimit
// took effect, or where the allocator is not glibc's.
std::uint64_t ArenaBytesPerThread();

#endif
