// The signals that end a run someone no longer wants (Ctrl-C, SIGTERM,
// SIGHUP), caught by the parts of the program that must tidy up first:
// the progress line and the picture's temporary file. POSIX only (built
// there alone); on Windows the console's control handlers do this.
#ifndef PERFEKTGAS_CONSOLE_ENDING_SIGNALS_H
#define PERFEKTGAS_CONSOLE_ENDING_SIGNALS_H

#include <pthread.h>

#include <csignal>
#include <cstddef>
#include <iterator>

inline constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

// What each of kEndingSignals did before a catch, in their order.
using EndingBefore = struct sigaction[std::size(kEndingSignals)];

// Before: `handler` makes only async-signal-safe calls. After: it handles
// every ending signal that was not ignored, with all of them blocked
// while it runs and calls it interrupts restarted, and `before` holds what
// each did. A signal ignored, as nohup does with hangups, stays ignored.
void CatchEndingSignals(void (*handler)(int), EndingBefore &before);

// Before: `before` was filled by CatchEndingSignals. After: every ending
// signal it caught does again what it did before.
void ReleaseEndingSignals(const EndingBefore &before);

// For a handler of CatchEndingSignals whose work must happen on `thread`,
// the one that draws or writes, between two of its steps: the signal
// delivered to any other thread is passed to that one (async-signal-safe),
// and true says the handler is done here.
bool PassedTo(pthread_t thread, int signal);

#endif
