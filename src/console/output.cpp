#include "console/output.h"

#include <cerrno>

#include "console/reason.h"
#include "engine/failure.h"

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

// One call of the system's write of what is left of the block: the bytes
// it took, or 0 with `error` set where it took none.
std::size_t WriteOnce(Destination to, const char *data, std::size_t size, std::error_code &error) {
#if defined(_WIN32)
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
#else
  for (;;) {
    const ssize_t written = write(to, data, size);
    if (written > 0) return static_cast<std::size_t>(written);
    if (written < 0 && errno == EINTR) continue;
    error = written < 0 ? std::error_code(errno, std::generic_category())
                        : std::make_error_code(std::errc::io_error);
    return 0;
  }
#endif
}

}  // namespace

Sent WriteBlock(Destination to, const char *data, std::size_t size) {
  Sent sent;
  while (sent.bytes < size && !sent.error) {
    sent.bytes += WriteOnce(to, data + sent.bytes, size - sent.bytes, sent.error);
  }
  return sent;
}

void WriteWhole(const std::string &block, const char *what) {
#if defined(_WIN32)
  std::string written;
  written.reserve(block.size() + block.size() / 8);
  for (const char ch : block) {
    if (ch == '\n') written += '\r';
    written += ch;
  }
  const Sent sent = WriteBlock(GetStdHandle(STD_OUTPUT_HANDLE), written.data(), written.size());
#else
  const std::string &written = block;
  const Sent sent = WriteBlock(STDOUT_FILENO, written.data(), written.size());
#endif
  if (!sent.error) return;
  std::string message = "could not write to standard output: " + sent.error.message();
  if (sent.bytes > 0) {
    message += std::string("; the ") + what +
               " there is incomplete: " + std::to_string(sent.bytes) + " of its " +
               std::to_string(written.size()) + " bytes were written";
  }
  throw Failure(kNoOutput, message);
}

std::string MessageOf(const Failure &failure) {
  return failure.what() + std::string(failure.usage() ? "; see perfektgas --help" : "");
}
