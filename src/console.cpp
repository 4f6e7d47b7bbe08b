/*
 * Tells how much memory can be had, keeps a one-line progress display on stderr and holds the
 * console open at the end. StartProgress resets the shared display state and hooks Show into
 * Progress. Show redraws the line in place as work is reported, and EndProgress unhooks it and
 * blanks what is left. Without a terminal on stderr the hook is not set, so redirected output gets
 * no progress text.
 */
#include "console.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <string>

#include "perfektgas.h"

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

bool IsTerminal(std::FILE *stream) {
#if defined(_WIN32)
  return _isatty(_fileno(stream)) != 0;
#else
  return isatty(fileno(stream)) != 0;
#endif
}

#if defined(__linux__)
// MemAvailable from /proc/meminfo, in bytes, or 0 when it cannot be read.
std::uint64_t KernelAvailable() {
  std::FILE *const meminfo = std::fopen("/proc/meminfo", "r");
  if (meminfo == nullptr) return 0;
  unsigned long long kib = 0;
  char line[256];
  while (std::fgets(line, sizeof line, meminfo) != nullptr) {
    // Without a matching line kib stays 0, which the caller takes as unknown.
    if (std::sscanf(line, "MemAvailable: %llu kB", &kib) == 1) break;
  }
  std::fclose(meminfo);
  return kib * 1024;
}
#endif

using Clock = std::chrono::steady_clock;

// How long a run goes before its progress is shown, and how often the
// display is redrawn after that.
constexpr Clock::duration kQuiet = std::chrono::seconds(1);
constexpr Clock::duration kRedraw = std::chrono::milliseconds(100);

struct Display {
  Clock::time_point started;
  Clock::time_point drawn;
  std::size_t width = 0;  // characters on the line now, 0 when blank
};

Display display;

void Erase() {
  if (display.width == 0) return;
  std::cerr << '\r' << std::string(display.width, ' ') << '\r' << std::flush;
  display.width = 0;
}

void Show(const char *step, std::int32_t done) {
  const Clock::time_point now = Clock::now();
  if (now - display.started < kQuiet || now - display.drawn < kRedraw) return;
  display.drawn = now;
  // The double factor keeps 100 * done from overflowing 32 bits; the cast rounds down, so 999 of
  // 1000 shows 99%.
  const auto percent = static_cast<int>(100.0 * done / buffer);
  const std::string line = std::string(step) + " " + std::to_string(buffer) +
                           " particles: " + std::to_string(percent) + "%";
  std::cerr << '\r' << line;
  // A shorter line is padded over the old one's tail, and width keeps the larger value so that
  // Erase still blanks all of it.
  if (line.size() < display.width) {
    std::cerr << std::string(display.width - line.size(), ' ');
  } else {
    display.width = line.size();
  }
  std::cerr << std::flush;
}

}  // namespace

std::uint64_t AvailableMemory() {
#if defined(_WIN32)
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  if (GlobalMemoryStatusEx(&status) != 0) return status.ullAvailPhys;
#else
#if defined(__linux__)
  // MemAvailable counts cache that the kernel can reclaim, which the free pages below leave out,
  // so it is asked first.
  if (const std::uint64_t bytes = KernelAvailable(); bytes > 0) return bytes;
#endif
  const long pages = sysconf(_SC_AVPHYS_PAGES);
  const long page = sysconf(_SC_PAGESIZE);
  // sysconf gives -1 on failure, which must not reach the unsigned casts.
  if (pages > 0 && page > 0) {
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page);
  }
#endif
  // An unknown amount reads as no limit, not as no memory.
  return std::numeric_limits<std::uint64_t>::max();
}

void StartProgress() {
  if (!IsTerminal(stderr)) return;
  display = Display{};
  display.started = Clock::now();
  Progress = Show;
}

void EndProgress() {
  Progress = nullptr;
  Erase();
}

void ClosingPause() {
#if defined(_WIN32)
  std::system("pause");
#else
  // With input or output redirected, nobody is there to answer, so there is no wait.
  if (!IsTerminal(stdin) || !IsTerminal(stdout)) return;
  std::cout << "Press Enter to continue . . ." << std::flush;
  // The line that held the last extent is still waiting; only a new one
  // counts as the answer.
  constexpr auto kLine = std::numeric_limits<std::streamsize>::max();
  std::cin.ignore(kLine, '\n');
  std::cin.ignore(kLine, '\n');
#endif
}
