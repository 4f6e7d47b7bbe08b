// The file that --plot names: the picture written to it in full or not at
// all, checked before any run is done.
//
// The picture goes to a temporary file in FILE's folder, which is then
// renamed over FILE, so that FILE holds either what it held before or the
// whole picture, never a part. The temporary file exists only while the
// picture is written, and is removed on every way out the program
// controls: an error, an exception, or an interrupt, termination or
// hangup signal (whose handler removes it before the program ends as it
// would have).
//
// FILE, when it exists, must be a regular file or a symbolic link. A
// symbolic link is replaced by the picture, as a file of its own; what it
// pointed to is left as it was. The new file has the permissions of any
// new file (as the umask leaves them), not those of the file it replaces.
#ifndef PERFEKTGAS_CONSOLE_PICTURE_FILE_H
#define PERFEKTGAS_CONSOLE_PICTURE_FILE_H

#include <string>

class PictureFile {
 public:
  // Checks that `path` (UTF-8) can take the picture: it is no folder, no
  // device, pipe or socket, and a temporary file can be made in its folder
  // (one is made and removed again). Throws a FaceError otherwise: with
  // kBadInput when `path` is empty or names what is not a regular file,
  // with kNoOutput and the system's reason when the folder cannot be
  // written (or is missing, or cannot be looked into).
  explicit PictureFile(std::string path);

  // Removes the temporary file, if an exception left one.
  ~PictureFile();
  PictureFile(const PictureFile &) = delete;
  PictureFile &operator=(const PictureFile &) = delete;

  // Writes `text` to a new temporary file in the folder and renames it
  // over the path (on Windows, MoveFileExW replaces what is there). After:
  // the path holds `text` and no temporary file is left; or a FaceError with
  // kNoOutput and the system's reason was thrown, the path is as it was
  // and no temporary file is left. Then, when both standard input and
  // standard error are a terminal, says on stderr where the picture is.
  // Call it once, after the progress display is gone.
  void Commit(const std::string &text);

  // The line Commit shows at a terminal: where the picture is, as a whole
  // path, its control characters as "?".
  [[nodiscard]] std::string Announcement() const;

 private:
  std::string path_;
  std::string temporary_;  // the temporary file's path while it exists, else empty
};

#endif
