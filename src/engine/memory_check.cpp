#include "engine/memory_check.h"

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <mutex>
#include <new>
#include <optional>

#include "engine/failure.h"

namespace {

// Enough for the exception many times over, bytes, and large enough that
// the C library returns it to the free memory any allocation can draw on
// rather than keeping it for blocks of its own size.
constexpr std::size_t kReserve = std::size_t{16} * 1024;

void *reserve = nullptr;

// Called by operator new when memory cannot be had.
void ReleaseReserve() {
  if (reserve != nullptr) {
    std::free(reserve);
    reserve = nullptr;
    throw std::bad_alloc();
  }
  // Stderr is unbuffered: writing to it obtains no memory.
  std::fputs("perfektgas: ", stderr);
  std::fputs(kOutOfMemory, stderr);
  std::fputs("\n", stderr);
  std::_Exit(kNoMemory);
}

}  // namespace

void ReserveForFailure() {
  if (reserve != nullptr) return;
  reserve = std::malloc(kReserve);
  std::set_new_handler(ReleaseReserve);
}

namespace {

// The figure MemoryLeftNow read last, under its lock: runs may start on
// any thread.
std::mutex last_read_lock;
std::optional<MemoryLeft> last_read;

}  // namespace

MemoryLeft MemoryLeftNow() {
  const MemoryLeft left = AvailableMemory();
  const std::lock_guard<std::mutex> lock(last_read_lock);
  last_read = left;
  return left;
}

MemoryLeft MemoryLeftFor(std::uint64_t needed) {
  {
    const std::lock_guard<std::mutex> lock(last_read_lock);
    if (last_read && needed <= kSmallNeed) return *last_read;
  }
  return MemoryLeftNow();
}

namespace {

// `bytes` in tenths of `unit` bytes, rounded half up. Split into the whole
// units and the rest so that nothing overflows: the rest times 10 stays
// below 10 GiB.
std::uint64_t Tenths(std::uint64_t bytes, std::uint64_t unit) {
  return bytes / unit * 10 + (bytes % unit * 10 + unit / 2) / unit;
}

}  // namespace

std::string ReadableSize(std::uint64_t bytes) {
  struct Unit {
    std::uint64_t bytes;
    const char *name;
  };
  constexpr Unit kUnits[] = {
      {std::uint64_t{1} << 30, "GiB"}, {std::uint64_t{1} << 20, "MiB"}, {1024, "KiB"}};
  const Unit *unit = kUnits;
  while (unit != std::end(kUnits) - 1 && Tenths(bytes, unit->bytes) < 10) ++unit;
  const std::uint64_t tenths = Tenths(bytes, unit->bytes);
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " " + unit->name;
}

namespace {

// "a run of 1 particle", "a run of 1000 particles".
std::string RunOf(std::int32_t count) {
  return "a run of " + std::to_string(count) + (count == 1 ? " particle" : " particles");
}

}  // namespace

void CheckMemory(std::int32_t count, std::uint64_t needed, const MemoryLeft &left) {
  if (needed <= left.bytes) return;
  std::string message = RunOf(count) + " needs " + ReadableSize(needed) + "; " +
                        ReadableSize(left.bytes) + " available";
  if (left.limit) {
    message += " under the control group's limit of " + ReadableSize(*left.limit);
  }
  throw Failure(kNoMemory, message);
}

void CheckAddressSpace(std::int32_t count, std::uint64_t needed, const AddressSpaceLeft &left) {
  if (needed <= left.bytes) return;
  throw Failure(kNoMemory, RunOf(count) + " needs " + ReadableSize(needed) + " of address space; " +
                               ReadableSize(left.bytes) + " left under " + LimitNamed(left));
}

std::string LimitNamed(const MemoryLeft &left) {
  if (left.limit) return "the control group's limit of " + ReadableSize(*left.limit);
  return "the memory available (" + ReadableSize(left.bytes) + ")";
}

std::string LimitNamed(const AddressSpaceLeft &left) {
  return std::string(left.name) + " of " + ReadableSize(left.limit);
}

std::string SlowedNote(const Slowed &slowed) {
  return "running on " + std::to_string(slowed.threads) +
         (slowed.threads == 1 ? " thread of " : " threads of ") +
         std::to_string(slowed.processors) + ", to fit in " + slowed.limit;
}

void ArraysNotObtained(std::int32_t count, std::uint64_t needed) {
  throw Failure(kNoMemory, "could not obtain the " + ReadableSize(needed) + " of memory " +
                               RunOf(count) + " needs");
}
