#include <unistd.h>

#include <cerrno>

#include "console/output_os.h"

std::size_t WriteOnce(Destination to, const char *data, std::size_t size, std::error_code &error) {
  for (;;) {
    const ssize_t written = write(to, data, size);
    if (written > 0) return static_cast<std::size_t>(written);
    if (written < 0 && errno == EINTR) continue;
    error = written < 0 ? std::error_code(errno, std::generic_category())
                        : std::make_error_code(std::errc::io_error);
    return 0;
  }
}

Destination StandardOutput() { return STDOUT_FILENO; }

std::string AsWritten(const std::string &block) { return block; }
