// What the dialogue needs of the console and the system it runs on.
#ifndef PERFEKTGAS_CONSOLE_H
#define PERFEKTGAS_CONSOLE_H

#include <cstdint>

// Bytes of memory a run can still obtain without the system running out:
// the kernel's estimate of available memory where it has one, the free
// physical memory elsewhere, and the largest value when it cannot be told.
std::uint64_t AvailableMemory();

// While a run lasts longer than about a second, shows on stderr how far it
// has come, but only when stderr is a terminal; EndProgress erases the
// display again. Between the two, Progress of the gas model points here.
void StartProgress();
void EndProgress();

// Keeps the console open at the end of a run. On Windows the command
// processor's "pause" does it; elsewhere, when the dialogue runs on a
// terminal, a prompt waits for Enter. Piped or redirected, there is no one
// to wait for, and the run ends at once.
void ClosingPause();

#endif
