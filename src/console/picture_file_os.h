// The operating system's part of the picture's file (picture_file_unix.cpp,
// picture_file_windows.cpp): the calls on files and folders, and the guard
// that keeps an ending signal from leaving the temporary file behind.
#ifndef PERFEKTGAS_CONSOLE_PICTURE_FILE_OS_H
#define PERFEKTGAS_CONSOLE_PICTURE_FILE_OS_H

#include <atomic>
#include <string>

// The temporary file's path, for the signal handler or the console's
// control handler: set while the file may exist, else null. A lock-free
// atomic is what a signal handler may read.
extern std::atomic<const char *> temporary_path;

// The FaceErrors of a path that cannot take the picture (picture_file.cpp).
[[noreturn]] void Unwritable(const std::string &path, const std::string &reason);
[[noreturn]] void NoFile(const std::string &path, const char *what);

// The part of `path` that names its folder, with the separator after it
// ("" for the current folder).
std::string FolderOf(const std::string &path);
// The id of this process, for the names of its temporary files.
unsigned long ProcessId();

// Throws NoFile when `path` names a folder or what is no regular file (a
// symbolic link is one), Unwritable when it cannot be looked at; a path
// where nothing is yet passes.
void CheckTarget(const std::string &path);

// What became of a new file.
enum class Made {
  kWritten,     // made, written whole, on the disk and closed
  kTaken,       // not made: the name is taken
  kNotMade,     // not made, for `reason`
  kNotWritten,  // made, but not written whole or not closed, for `reason`
};
// Makes the new file `path`, which must not exist, and writes `text` to it.
Made WriteNewFile(const std::string &path, const std::string &text, std::string &reason);
// Renames `from` over `to`, replacing what is there; false, with the
// reason, where it cannot.
bool Replace(const std::string &from, const std::string &to, std::string &reason);
// Removes the file `path`, if it can.
void RemoveFile(const std::string &path);
// `path` as a whole path, or `path` itself where that cannot be had.
std::string WholePath(const std::string &path);
// Whether stderr is a terminal (on Windows: a console).
bool ErrorIsTerminal();

// For its scope, an ending signal (or on Windows the console's ending
// events) finds no temporary file left behind.
class Guard {
 public:
  Guard();
  ~Guard();
  Guard(const Guard &) = delete;
  Guard &operator=(const Guard &) = delete;
};

#endif
