// For the engine of one thread alone, built without threads, whose C
// library then has no pthread_kill: the console's handling of ending
// signals, linked in with the picture's file, names it to pass a signal on
// to the thread that writes, and a page neither has signals nor another
// thread. Were it called, there is no thread to reach: ESRCH, as for a
// thread that has ended.
#include <pthread.h>

#include <cerrno>

extern "C" int pthread_kill(pthread_t /*thread*/, int /*signal*/) { return ESRCH; }
