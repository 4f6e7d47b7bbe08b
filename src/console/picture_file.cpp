#include "console/picture_file.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <iterator>
#include <system_error>
#include <utility>

#include "console/console.h"
#include "console/ending_signals.h"
#include "engine/failure.h"
#include "study/quote.h"

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#endif

namespace {

// How many names a temporary file tries before the folder counts as
// unwritable: others are taken only by files left by an earlier program
// of the same process id, killed where it could not clean up.
constexpr int kAttempts = 100;

// The part of `path` that names its folder, with the separator after it
// ("" for the current folder).
std::string FolderOf(const std::string &path) {
#if defined(_WIN32)
  const std::size_t separator = path.find_last_of("/\\");
  if (separator == std::string::npos) {
    // "C:picture.svg" is in the current folder of drive C.
    return path.size() >= 2 && path[1] == ':' ? path.substr(0, 2) : "";
  }
#else
  const std::size_t separator = path.rfind('/');
  if (separator == std::string::npos) return "";
#endif
  return path.substr(0, separator + 1);
}

// The name of the `attempt`-th temporary file in `folder`: hidden where
// a leading dot hides, and of this process alone.
std::string TemporaryIn(const std::string &folder, int attempt) {
#if defined(_WIN32)
  const unsigned long process = GetCurrentProcessId();
#else
  const long process = getpid();
#endif
  return folder + ".perfektgas-plot-" + std::to_string(process) + "-" + std::to_string(attempt) +
         ".tmp";
}

[[noreturn]] void Unwritable(const std::string &path, const std::string &reason) {
  throw Failure(kNoOutput, "cannot write the picture to " + QuotePath(path) + ": " + reason);
}

[[noreturn]] void NoFile(const std::string &path, const char *what) {
  throw Failure(kBadInput, "--plot needs a file to write the picture to, got " + QuotePath(path) +
                               ", " + what);
}

// The temporary file's path, for the signal handler or the console's
// control handler: set while the file may exist, else null. A lock-free
// atomic is what a signal handler may read.
std::atomic<const char *> temporary_path{nullptr};

#if defined(_WIN32)
std::wstring Wide(const std::string &text) {
  const int characters =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(characters), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                      characters);
  return wide;
}

std::string Utf8(const std::wstring &wide) {
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                        nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), bytes,
                      nullptr, nullptr);
  return text;
}

// The system's reason for `error`, without the line break and full stop
// that Windows ends its messages with.
std::string Reason(DWORD error) {
  std::string reason = std::system_category().message(static_cast<int>(error));
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' ||
                             reason.back() == '.' || reason.back() == ' ')) {
    reason.pop_back();
  }
  return reason;
}

// Held while the temporary file exists. The console's control handler
// (Ctrl+C, Ctrl+Break, closing the console), which runs on a thread of its
// own, takes it for good before the process ends: it waits until the file
// is renamed or removed, and then nothing makes another.
SRWLOCK writing_lock = SRWLOCK_INIT;

BOOL WINAPI WaitForPicture(DWORD /*event*/) {
  AcquireSRWLockExclusive(&writing_lock);
  return FALSE;  // on to the next handler; the last ends the process
}

class Guard {
 public:
  Guard() {
    SetConsoleCtrlHandler(WaitForPicture, TRUE);
    AcquireSRWLockExclusive(&writing_lock);
  }
  ~Guard() {
    ReleaseSRWLockExclusive(&writing_lock);
    SetConsoleCtrlHandler(WaitForPicture, FALSE);
  }
  Guard(const Guard &) = delete;
  Guard &operator=(const Guard &) = delete;
};

bool ErrorIsTerminal() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}
#else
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
  if (pthread_equal(pthread_self(), writer) == 0) {
    pthread_kill(writer, signal);
    return;
  }
  const char *const path = temporary_path.load();
  if (path != nullptr) unlink(path);
  for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
    if (kEndingSignals[i] == signal) sigaction(signal, &before[i], nullptr);
  }
  raise(signal);
}

class Guard {
 public:
  Guard() {
    writer = pthread_self();
    CatchEndingSignals(RemoveOnSignal, before);
  }
  ~Guard() { ReleaseEndingSignals(before); }
  Guard(const Guard &) = delete;
  Guard &operator=(const Guard &) = delete;
};

bool ErrorIsTerminal() { return isatty(STDERR_FILENO) != 0; }
#endif

// Removes the temporary file `path` (empty: none) and forgets it.
void Remove(std::string &path) {
  if (path.empty()) return;
  temporary_path.store(nullptr);
#if defined(_WIN32)
  DeleteFileW(Wide(path).c_str());
#else
  unlink(path.c_str());
#endif
  path.clear();
}

// Makes a new temporary file in the folder of `path`, writes `text` to it
// and closes it; `temporary` names it from before it is made. Throws a
// Failure with kNoOutput, after which the caller removes it.
void WriteTemporary(const std::string &path, std::string &temporary, const std::string &text) {
  const std::string folder = FolderOf(path);
  for (int attempt = 0;; ++attempt) {
    temporary = TemporaryIn(folder, attempt);
    temporary_path.store(temporary.c_str());
#if defined(_WIN32)
    const HANDLE file = CreateFileW(Wide(temporary).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      const DWORD error = GetLastError();
      temporary_path.store(nullptr);
      temporary.clear();
      if (error == ERROR_FILE_EXISTS && attempt + 1 < kAttempts) continue;
      Unwritable(path, Reason(error));
    }
    std::size_t done = 0;
    DWORD error = 0;
    while (error == 0 && done < text.size()) {
      constexpr std::size_t kMostAtOnce = 1u << 30;
      DWORD written = 0;
      const auto size = static_cast<DWORD>(std::min(text.size() - done, kMostAtOnce));
      if (WriteFile(file, text.data() + done, size, &written, nullptr) == 0) {
        error = GetLastError();
      }
      done += written;
    }
    if (error == 0 && FlushFileBuffers(file) == 0) error = GetLastError();
    if (CloseHandle(file) == 0 && error == 0) error = GetLastError();
    if (error != 0) Unwritable(path, Reason(error));
    return;
#else
    const int file = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (file < 0) {
      const int error = errno;
      temporary_path.store(nullptr);
      temporary.clear();
      if (error == EEXIST && attempt + 1 < kAttempts) continue;
      Unwritable(path, Reason(error));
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
    if (error != 0) Unwritable(path, Reason(error));
    return;
#endif
  }
}

}  // namespace

PictureFile::PictureFile(std::string path) : path_(std::move(path)) {
  if (path_.empty()) NoFile(path_, "an empty name");
#if defined(_WIN32)
  const std::wstring wide = Wide(path_);
  const HANDLE existing = CreateFileW(
      wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (existing != INVALID_HANDLE_VALUE) {
    BY_HANDLE_FILE_INFORMATION information{};
    const bool disk = GetFileType(existing) == FILE_TYPE_DISK;
    const bool known = GetFileInformationByHandle(existing, &information) != 0;
    CloseHandle(existing);
    const DWORD attributes = known ? information.dwFileAttributes : 0;
    if (!disk) NoFile(path_, "which is a device, not a regular file");
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
        (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
      NoFile(path_, "which is a folder");
    }
  }
#else
  struct stat status {};
  if (lstat(path_.c_str(), &status) == 0) {
    if (S_ISDIR(status.st_mode)) NoFile(path_, "which is a folder");
    if (!S_ISREG(status.st_mode) && !S_ISLNK(status.st_mode)) {
      NoFile(path_, "which is a device, pipe or socket, not a regular file");
    }
  } else if (errno != ENOENT) {
    Unwritable(path_, Reason(errno));
  }
#endif
  // The folder takes a file, or says why not, before anything runs.
  const Guard guard;
  try {
    WriteTemporary(path_, temporary_, "");
  } catch (...) {
    Remove(temporary_);
    throw;
  }
  Remove(temporary_);
}

PictureFile::~PictureFile() { Remove(temporary_); }

void PictureFile::Commit(const std::string &text) {
  {
    const Guard guard;
    try {
      WriteTemporary(path_, temporary_, text);
#if defined(_WIN32)
      if (MoveFileExW(Wide(temporary_).c_str(), Wide(path_).c_str(),
                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0) {
        Unwritable(path_, Reason(GetLastError()));
      }
#else
      if (std::rename(temporary_.c_str(), path_.c_str()) != 0) Unwritable(path_, Reason(errno));
#endif
    } catch (...) {
      Remove(temporary_);
      throw;
    }
    // Renamed: there is no temporary file any more.
    temporary_path.store(nullptr);
    temporary_.clear();
  }
  if (InputIsTerminal() && ErrorIsTerminal()) std::cerr << Announcement() << std::endl;
}

std::string PictureFile::Announcement() const {
  std::string where = path_;
#if defined(_WIN32)
  const std::wstring wide = Wide(path_);
  const DWORD length = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (length > 0) {
    std::wstring full(length, L'\0');
    const DWORD written = GetFullPathNameW(wide.c_str(), length, full.data(), nullptr);
    if (written > 0 && written < length) {
      full.resize(written);
      where = Utf8(full);
    }
  }
#else
  if (char *const full = realpath(path_.c_str(), nullptr); full != nullptr) {
    where = full;
    std::free(full);
  }
#endif
  // Escaped as in every message: a control or a direction mark in a path
  // would otherwise act on the terminal or turn the line around.
  return "perfektgas: the picture is in " + ShowWhole(where);
}
