// The operating system the program is built for, for the few choices of
// shared code that differ by it (a whole part that differs lives in files
// of its own, NAME_unix.cpp and NAME_windows.cpp).
#ifndef PERFEKTGAS_PLATFORM_SYSTEM_H
#define PERFEKTGAS_PLATFORM_SYSTEM_H

#if defined(_WIN32)
inline constexpr bool kWindows = true;
#else
inline constexpr bool kWindows = false;
#endif

#endif
