#include "platform/memory.h"

#include <cstdio>
#include <limits>
#include <optional>
#include <tuple>

#include "platform/cgroup.h"
#include "platform/thread.h"

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>
#endif
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

#if defined(__linux__)
// MemAvailable from /proc/meminfo, in bytes, or 0 when it cannot be read.
std::uint64_t KernelAvailable() {
  std::FILE *const meminfo = std::fopen("/proc/meminfo", "r");
  if (meminfo == nullptr) return 0;
  unsigned long long kib = 0;
  char line[256];
  while (std::fgets(line, sizeof line, meminfo) != nullptr) {
    if (std::sscanf(line, "MemAvailable: %llu kB", &kib) == 1) break;
  }
  std::fclose(meminfo);
  return kib * 1024;
}
#endif

std::uint64_t SystemAvailable() {
#if defined(_WIN32)
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  if (GlobalMemoryStatusEx(&status) != 0) return status.ullAvailPhys;
#else
#if defined(__linux__)
  if (const std::uint64_t bytes = KernelAvailable(); bytes > 0) return bytes;
#endif
  const long pages = sysconf(_SC_AVPHYS_PAGES);
  const long page = sysconf(_SC_PAGESIZE);
  if (pages > 0 && page > 0) {
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page);
  }
#endif
  return std::numeric_limits<std::uint64_t>::max();
}

}  // namespace

MemoryLeft AvailableMemory() {
  const std::uint64_t system = SystemAvailable();
#if defined(__linux__)
  if (const std::optional<CgroupMemory> group = CgroupMemoryLeft(); group && group->left < system) {
    return {group->left, group->limit};
  }
#endif
  return {system, std::nullopt};
}

#if defined(__linux__)
namespace {

// What counts against each limit now, bytes: the process's address space
// and its data (its private writable mappings and its stack), the first
// and the sixth figure of /proc/self/statm, in pages; 0 when they cannot
// be read.
struct InUse {
  std::uint64_t space = 0;
  std::uint64_t data = 0;
};

InUse AddressSpaceInUse() {
  std::FILE *const statm = std::fopen("/proc/self/statm", "r");
  if (statm == nullptr) return {};
  unsigned long long size = 0;
  unsigned long long skipped = 0;
  unsigned long long data = 0;
  const bool read = std::fscanf(statm, "%llu %llu %llu %llu %llu %llu", &size, &skipped, &skipped,
                                &skipped, &skipped, &data) == 6;
  std::fclose(statm);
  const long page = sysconf(_SC_PAGESIZE);
  if (!read || page <= 0) return {};
  return {size * static_cast<std::uint64_t>(page), data * static_cast<std::uint64_t>(page)};
}

// Whether arenas are shared: set once, before any thread starts.
bool arena_shared = false;

}  // namespace
#endif

std::optional<AddressSpaceLeft> AddressSpaceLimit() {
#if defined(__linux__)
  // The limits first, each call: a process may lower them at any time.
  // What counts against them is read only where one is set, as reading it
  // costs more than a small run.
  std::optional<InUse> in_use;
  std::optional<AddressSpaceLeft> least;
  for (const auto &[resource, space, name] :
       {std::tuple{RLIMIT_AS, true, "the address-space limit"},
        std::tuple{RLIMIT_DATA, false, "the data limit"}}) {
    rlimit limit{};
    if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) continue;
    if (!in_use) in_use = AddressSpaceInUse();
    const std::uint64_t used = space ? in_use->space : in_use->data;
    const auto bytes = static_cast<std::uint64_t>(limit.rlim_cur);
    const AddressSpaceLeft left{used < bytes ? bytes - used : 0, bytes, name};
    if (!least || left.bytes < least->bytes) least = left;
  }
  return least;
#else
  return std::nullopt;
#endif
}

std::uint64_t ThreadStackBytes() {
  std::size_t guard = 4096;  // a page, glibc's default
#if defined(__GLIBC__)
  pthread_attr_t attributes;
  if (pthread_getattr_default_np(&attributes) == 0) {
    pthread_attr_getguardsize(&attributes, &guard);
    pthread_attr_destroy(&attributes);
  }
#endif
  return kThreadStack + guard;
}

void ShareAllocatorArenaUnderAddressLimit() {
#if defined(__GLIBC__) && defined(__linux__)
  if (AddressSpaceLimit() && mallopt(M_ARENA_MAX, 1) == 1) arena_shared = true;
#endif
}

std::uint64_t ArenaBytesPerThread() {
#if defined(__GLIBC__) && defined(__linux__)
  // A thread's arena is a heap of 64 MiB (twice the largest threshold for
  // mapping a block alone, on a 64-bit system), placed by mapping twice
  // that and giving back what is not aligned: 128 MiB for a moment.
  if (!arena_shared) return std::uint64_t{128} << 20;
#endif
  return 0;
}
