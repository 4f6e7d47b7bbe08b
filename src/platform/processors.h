// How many processors the program may run on at once: the number of worker
// threads that can all make progress together.
#ifndef PERFEKTGAS_PLATFORM_PROCESSORS_H
#define PERFEKTGAS_PLATFORM_PROCESSORS_H

#include <optional>

// The processors of the calling thread's affinity mask, which a thread
// inherits from the one that made it, so that at the start this is the
// process's own mask (sched_getaffinity on Linux, GetProcessAffinityMask
// on Windows). Nothing where the mask cannot be read.
std::optional<unsigned> AffinityCpus();

// The least of `affinity` (or `hardware`, the machine's processor count,
// where the affinity mask cannot be told) and `quota`, the processors a
// CPU quota grants; at least 1, also when none of them can be told
// (`hardware` 0 and nothing else).
unsigned LeastCpus(std::optional<unsigned> affinity, std::optional<unsigned> quota,
                   unsigned hardware);

// LeastCpus of this process: its affinity mask, on Linux the CPU quotas of
// its control group and the group's ancestors, and
// std::thread::hardware_concurrency(). At least 1.
unsigned UsableCpus();

#endif
