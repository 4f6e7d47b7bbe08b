#include "platform/memory.h"

#include <cstdio>
#include <limits>

#include "platform/cgroup.h"

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <unistd.h>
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
