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

// What the program says, after its name, when memory ran out elsewhere than
// in the particle arrays.
inline constexpr const char kOutOfMemory[] = "ran out of memory";

// Sets aside a little memory that the first failure to obtain memory
// releases before it throws std::bad_alloc: with none left at all, even
// the exception could not be made, and the program would end with a bare
// abort. Should memory run out with the reserve gone or never had, the
// program says kOutOfMemory and ends with kNoMemory at once.
void ReserveForFailure();

// A size as a person reads it, rounded half up to one decimal: "0.9 KiB",
// "91.6 MiB", "8.9 GiB". The unit is the largest of GiB, MiB and KiB in
// which the rounded size is at least 1.0 (so never "1024.0 MiB"); sizes
// that round below 1.0 KiB are given in KiB too.
std::string ReadableSize(std::uint64_t bytes);

// Throws a Failure with kNoMemory when a run of `count` particles that
// needs `needed` bytes needs more than `left`: one line giving both sizes
// and, when a control group's limit set what is left, that limit.
void CheckMemory(std::int32_t count, std::uint64_t needed, const MemoryLeft &left);

#endif
