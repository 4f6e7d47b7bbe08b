#include "platform/processors.h"

#include <algorithm>
#include <thread>

#include "platform/cgroup.h"

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#elif defined(__linux__)
#include <sched.h>

#include <cerrno>
#endif

namespace {

#if defined(__linux__)
// The most processors a Linux kernel can be built for is 8192; a set of
// eight times that many still has room, in 8 KiB.
constexpr int kMostCpus = 65536;
// The processors a cpu_set_t holds, where a set starts.
constexpr int kFewestCpus = 1024;
#endif

}  // namespace

std::optional<unsigned> AffinityCpus() {
#if defined(__linux__)
  // The kernel refuses a set smaller than its own (EINVAL): grow it until
  // the mask fits.
  for (int cpus = kFewestCpus; cpus <= kMostCpus; cpus *= 2) {
    cpu_set_t *const set = CPU_ALLOC(cpus);
    if (set == nullptr) return std::nullopt;
    const std::size_t size = CPU_ALLOC_SIZE(cpus);
    const int result = sched_getaffinity(0, size, set);
    const int error = errno;
    const int count = result == 0 ? CPU_COUNT_S(size, set) : 0;
    CPU_FREE(set);
    if (result == 0) {
      return count > 0 ? std::optional<unsigned>(static_cast<unsigned>(count)) : std::nullopt;
    }
    if (error != EINVAL) return std::nullopt;
  }
  return std::nullopt;
#elif defined(_WIN32)
  // Both masks are 0 when the process has threads in more than one
  // processor group; the mask then tells nothing.
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) == 0) return std::nullopt;
  unsigned count = 0;
  for (; process != 0; process &= process - 1) ++count;
  return count > 0 ? std::optional<unsigned>(count) : std::nullopt;
#else
  return std::nullopt;
#endif
}

unsigned LeastCpus(std::optional<unsigned> affinity, std::optional<unsigned> quota,
                   unsigned hardware) {
  std::optional<unsigned> least = affinity;
  if (!least && hardware > 0) least = hardware;
  if (quota && (!least || *quota < *least)) least = quota;
  return std::max(1u, least.value_or(1));
}

unsigned UsableCpus() {
#if defined(__linux__)
  const std::optional<unsigned> quota = CgroupCpus();
#else
  const std::optional<unsigned> quota;
#endif
  return LeastCpus(AffinityCpus(), quota, std::thread::hardware_concurrency());
}
