// Threads started with a stack of the program's own size: the system's
// default follows the process's stack limit on Linux (glibc takes
// RLIMIT_STACK for it), so that `ulimit -s 64` left the pool's threads
// some 30 KiB and the first deep call killed the program. Each operating
// system's means in thread_unix.cpp (POSIX threads) and
// thread_windows.cpp.
#ifndef PERFEKTGAS_PLATFORM_THREAD_H
#define PERFEKTGAS_PLATFORM_THREAD_H

#include <cstddef>

// The stack of every thread started here: more than ten times the deepest
// the engine's work was seen to need (between 64 and 80 KiB: the
// evaluation's frames, an exception thrown through them, the C library's
// own, the thread's static storage, which glibc takes from its stack), and
// small beside what a thread's share of a gas holds.
constexpr std::size_t kThreadStack = std::size_t{1} << 20;

// Starts a thread running body(argument) on a stack of kThreadStack,
// detached: nothing joins it. False where the system starts no more
// threads, or cannot give one that stack.
bool StartThread(void (*body)(void *), void *argument);

// Runs body(argument) on a thread of its own with a stack of `stack`
// bytes and returns once it has returned: for work whose depth must not
// hang on the process's stack limit. False, with body not called, where
// no such thread can be started.
bool RunOnThread(void (*body)(void *), void *argument, std::size_t stack);

// Has `handler` called in the child of every fork() from now on, on its
// only thread, before fork returns there: no other thread of the parent
// is in the child. Nothing on a system without fork().
void AtForkInChild(void (*handler)());

#endif
