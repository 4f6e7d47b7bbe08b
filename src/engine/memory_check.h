// What the program does when memory runs short: it refuses a run that does
// not fit, with both sizes, and it keeps a reserve so that running out
// elsewhere still ends with a message rather than a bare abort.
#ifndef PERFEKTGAS_ENGINE_MEMORY_CHECK_H
#define PERFEKTGAS_ENGINE_MEMORY_CHECK_H

#include <cstdint>
#include <string>

#include "platform/memory.h"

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

// The memory left (AvailableMemory), read now and kept for MemoryLeftFor:
// a study reads it so as it starts, and every run by the model.
MemoryLeft MemoryLeftNow();

// The memory left for a run that needs `needed` bytes. Read now (as
// MemoryLeftNow) when the run needs more than kSmallNeed or nothing was
// read before; else the figure read last, at the latest study's start or
// run that needed more. Reading it costs tens of microseconds (the
// system's figures and every control group's limit files), more than a
// small run by the fast evaluation takes, and what it tells changes from
// moment to moment anyway: a need that small is checked against the last
// figure, and should memory have run short since, it fails as any small
// allocation does (std::bad_alloc), not unchecked by a larger amount.
inline constexpr std::uint64_t kSmallNeed = std::uint64_t{64} << 20;
MemoryLeft MemoryLeftFor(std::uint64_t needed);

// Throws a Failure with kNoMemory when a run of `count` particles that
// needs `needed` bytes needs more than `left`: one line giving both sizes
// and, when a control group's limit set what is left, that limit.
void CheckMemory(std::int32_t count, std::uint64_t needed, const MemoryLeft &left);

// Throws a Failure with kNoMemory when a run of `count` particles that
// needs `needed` bytes of address space (its own and its threads' stacks
// and arenas) needs more than `left` leaves: one line giving both sizes
// and the limit.
void CheckAddressSpace(std::int32_t count, std::uint64_t needed, const AddressSpaceLeft &left);

// "the control group's limit of 16.0 MiB", "the memory available (91.6
// MiB)", "the address-space limit of 15.3 MiB": the limit that leaves so
// much, as a message names it.
std::string LimitNamed(const MemoryLeft &left);
std::string LimitNamed(const AddressSpaceLeft &left);

// A run or a study on fewer threads than the processors, so as to fit in
// `limit` (as LimitNamed names it).
struct Slowed {
  unsigned threads = 1;
  unsigned processors = 1;
  std::string limit;
};

// "running on 2 threads of 15, to fit in the control group's limit of
// 16.0 MiB": what the console says of it once, at a terminal.
std::string SlowedNote(const Slowed &slowed);

// Throws the Failure, with kNoMemory, for the `needed` bytes of a run of
// `count` particles that passed CheckMemory and still could not be had.
[[noreturn]] void ArraysNotObtained(std::int32_t count, std::uint64_t needed);

#endif
