#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "console/output_os.h"
#include "console/reason.h"

std::size_t WriteOnce(Destination to, const char *data, std::size_t size, std::error_code &error) {
  // WriteFile takes a 32-bit count; a longer block goes in several calls.
  const auto count = static_cast<DWORD>(size < 0x40000000u ? size : 0x40000000u);
  DWORD written = 0;
  SetLastError(0);
  if (WriteFile(to, data, count, &written, nullptr) == 0) {
    const DWORD code = GetLastError();
    error = code != 0 ? std::error_code(static_cast<int>(code), WindowsCategory())
                      : std::make_error_code(std::errc::io_error);
    return 0;
  }
  // A call that took nothing and said no more is refused all the same, so
  // that the loop ends.
  if (written == 0) error = std::make_error_code(std::errc::io_error);
  return written;
}

Destination StandardOutput() { return GetStdHandle(STD_OUTPUT_HANDLE); }

std::string AsWritten(const std::string &block) {
  std::string written;
  written.reserve(block.size() + block.size() / 8);
  for (const char ch : block) {
    if (ch == '\n') written += '\r';
    written += ch;
  }
  return written;
}

// The next write tells.
void CheckOutputOpen() {}
