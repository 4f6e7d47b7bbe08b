#include "console/picture_file.h"

#include <atomic>
#include <iostream>
#include <utility>

#include "console/console.h"
#include "console/picture_file_os.h"
#include "study/face_types.h"
#include "study/quote.h"

std::atomic<const char *> temporary_path{nullptr};

[[noreturn]] void Unwritable(const std::string &path, const std::string &reason) {
  throw FaceError(FaceStatus::kNoOutput,
                  "cannot write the picture to " + QuotePath(path) + ": " + reason);
}

[[noreturn]] void NoFile(const std::string &path, const char *what) {
  throw FaceError(FaceStatus::kBadInput, "--plot needs a file to write the picture to, got " +
                                             QuotePath(path) + ", " + what);
}

namespace {

// How many names a temporary file tries before the folder counts as
// unwritable: others are taken only by files left by an earlier program
// of the same process id, killed where it could not clean up.
constexpr int kAttempts = 100;

// The name of the `attempt`-th temporary file in `folder`: hidden where
// a leading dot hides, and of this process alone.
std::string TemporaryIn(const std::string &folder, int attempt) {
  return folder + ".perfektgas-plot-" + std::to_string(ProcessId()) + "-" +
         std::to_string(attempt) + ".tmp";
}

// Removes the temporary file `path` (empty: none) and forgets it.
void Remove(std::string &path) {
  if (path.empty()) return;
  temporary_path.store(nullptr);
  RemoveFile(path);
  path.clear();
}

// Makes a new temporary file in the folder of `path`, writes `text` to it
// and closes it; `temporary` names it from before it is made. Throws a
// FaceError with kNoOutput, after which the caller removes it.
void WriteTemporary(const std::string &path, std::string &temporary, const std::string &text) {
  const std::string folder = FolderOf(path);
  for (int attempt = 0;; ++attempt) {
    temporary = TemporaryIn(folder, attempt);
    temporary_path.store(temporary.c_str());
    std::string reason;
    const Made made = WriteNewFile(temporary, text, reason);
    if (made == Made::kWritten) return;
    if (made == Made::kTaken || made == Made::kNotMade) {
      temporary_path.store(nullptr);
      temporary.clear();
      if (made == Made::kTaken && attempt + 1 < kAttempts) continue;
    }
    Unwritable(path, reason);
  }
}

}  // namespace

PictureFile::PictureFile(std::string path) : path_(std::move(path)) {
  if (path_.empty()) NoFile(path_, "an empty name");
  CheckTarget(path_);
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
      std::string reason;
      if (!Replace(temporary_, path_, reason)) Unwritable(path_, reason);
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
  // Escaped as in every message: a control or a direction mark in a path
  // would otherwise act on the terminal or turn the line around.
  return "perfektgas: the picture is in " + ShowWhole(WholePath(path_));
}
