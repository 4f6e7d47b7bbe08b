#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "console/output_os.h"
#include "study/face_types.h"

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

void CheckOutputOpen() {
  // A pipe's writing end polls as an error once no one can read it; a
  // file or a terminal never does. Asked for no event, poll reports only
  // that, and returns at once.
  pollfd output{STDOUT_FILENO, 0, 0};
  if (poll(&output, 1, 0) != 1 || (output.revents & POLLERR) == 0) return;
  // As a write there would end: the system raises SIGPIPE, which ends
  // the program unless it is ignored, and the write fails with EPIPE.
  struct sigaction pipe_signal {};
  if (sigaction(SIGPIPE, nullptr, &pipe_signal) == 0 && pipe_signal.sa_handler != SIG_IGN) {
    raise(SIGPIPE);
  }
  throw FaceError(FaceStatus::kNoOutput,
                  "could not write to standard output: " +
                      std::error_code(EPIPE, std::generic_category()).message());
}
