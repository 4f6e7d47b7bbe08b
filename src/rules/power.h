// The power in the stroke count, count^1.5, the same double whoever
// computes it.
#ifndef PERFEKTGAS_RULES_POWER_H
#define PERFEKTGAS_RULES_POWER_H

#include <cstdint>

// Before: count >= 0. After: the double nearest count^1.5 (count times its
// square root, exactly, then rounded once). The C libraries' pow(count,
// 1.5) is not always that double and not the same double everywhere:
// glibc's misses it for about 1 count in 1000, musl's (the web page's) for
// about 1 in 900, the Windows program's for about 1 in 200, each for other
// counts. The nearest double is the one every build can agree on.
double ThreeHalvesPower(std::int32_t count);

#endif
