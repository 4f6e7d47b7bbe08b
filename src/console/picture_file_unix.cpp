#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <system_error>

#include "console/ending_signals.h"
#include "console/picture_file_os.h"

namespace {

std::string Reason(int error) { return std::generic_category().message(error); }

// What the ending signals did before the guard.
EndingBefore before;

// The thread that writes the picture. Set before the handler is installed.
pthread_t writer;

// Only async-signal-safe calls. On the writing thread, the handler runs
// between two of its steps and it does not go on after them: the file, if
// made, is removed, and what handled the signal before (the console's
// handler, or the default action that ends the program with the signal's
// own status) gets it once this returns and the signal, blocked until
// then, is delivered again. A signal to another thread is passed to the
// writing one, which could otherwise make the file after its removal.
void RemoveOnSignal(int signal) {
  if (PassedTo(writer, signal)) return;
  const char *const path = temporary_path.load();
  if (path != nullptr) unlink(path);
  for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
    if (kEndingSignals[i] == signal) sigaction(signal, &before[i], nullptr);
  }
  raise(signal);
}

}  // namespace

Guard::Guard() {
  writer = pthread_self();
  CatchEndingSignals(RemoveOnSignal, before);
}

Guard::~Guard() { ReleaseEndingSignals(before); }

bool ErrorIsTerminal() { return isatty(STDERR_FILENO) != 0; }

std::string FolderOf(const std::string &path) {
  const std::size_t separator = path.rfind('/');
  if (separator == std::string::npos) return "";
  return path.substr(0, separator + 1);
}

unsigned long ProcessId() { return static_cast<unsigned long>(getpid()); }

void CheckTarget(const std::string &path) {
  struct stat status {};
  if (lstat(path.c_str(), &status) == 0) {
    if (S_ISDIR(status.st_mode)) NoFile(path, "which is a folder");
    if (!S_ISREG(status.st_mode) && !S_ISLNK(status.st_mode)) {
      NoFile(path, "which is a device, pipe or socket, not a regular file");
    }
  } else if (errno != ENOENT) {
    Unwritable(path, Reason(errno));
  }
  // The very file standard output goes to, by its name or through a link
  // to it (same device and inode): the picture would replace the rows.
  struct stat target {};
  struct stat output {};
  if (stat(path.c_str(), &target) == 0 && fstat(STDOUT_FILENO, &output) == 0 &&
      target.st_dev == output.st_dev && target.st_ino == output.st_ino) {
    NoFile(path, "which is the file standard output goes to");
  }
}

Made WriteNewFile(const std::string &path, const std::string &text, std::string &reason) {
  const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (file < 0) {
    const int error = errno;
    reason = Reason(error);
    return error == EEXIST ? Made::kTaken : Made::kNotMade;
  }
  std::size_t done = 0;
  int error = 0;
  while (error == 0 && done < text.size()) {
    const ssize_t written = write(file, text.data() + done, text.size() - done);
    if (written < 0) {
      if (errno != EINTR) error = errno;
    } else {
      done += static_cast<std::size_t>(written);
    }
  }
  // On the disk before the rename, so that a crash leaves the old file
  // or the whole new one. Some file systems cannot sync, and say so.
  if (error == 0 && fsync(file) != 0 && errno != EINVAL && errno != EROFS) error = errno;
  if (close(file) != 0 && error == 0 && errno != EINTR) error = errno;
  if (error == 0) return Made::kWritten;
  reason = Reason(error);
  return Made::kNotWritten;
}

bool Replace(const std::string &from, const std::string &to, std::string &reason) {
  if (std::rename(from.c_str(), to.c_str()) == 0) return true;
  reason = Reason(errno);
  return false;
}

void RemoveFile(const std::string &path) { unlink(path.c_str()); }

std::string WholePath(const std::string &path) {
  char *const full = realpath(path.c_str(), nullptr);
  if (full == nullptr) return path;
  std::string whole = full;
  std::free(full);
  return whole;
}
