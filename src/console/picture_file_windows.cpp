#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "console/picture_file_os.h"
#include "console/reason.h"
#include "console/utf16.h"

namespace {

// The system's reason for `error`, as every message of the program gives
// Windows' reasons (see reason.h).
std::string Reason(DWORD error) { return WindowsCategory().message(static_cast<int>(error)); }

// Held while the temporary file exists. The console's control handler
// (Ctrl+C, Ctrl+Break, closing the console), which runs on a thread of its
// own, takes it for good before the process ends: it waits until the file
// is renamed or removed, and then nothing makes another.
SRWLOCK writing_lock = SRWLOCK_INIT;

BOOL WINAPI WaitForPicture(DWORD /*event*/) {
  AcquireSRWLockExclusive(&writing_lock);
  return FALSE;  // on to the next handler; the last ends the process
}

// Whether the last component of `path` is a name Windows keeps for a
// device in every folder: CON, PRN, AUX, NUL, CONIN$, CONOUT$, COM0 to COM9 and LPT0 to
// LPT9 (the digit also a superscript 1, 2 or 3), in any case, with any
// extension, and with the spaces and dots Windows drops from the end of a
// name. Such a path opens the device, or fails only when the picture is
// renamed onto it, after every row: so it is refused by its name, before
// anything runs. A path beginning "\\?\" is taken literally by Windows
// and names a file even so.
bool DeviceName(const std::string &path) {
  if (path.rfind("\\\\?\\", 0) == 0) return false;
  const std::size_t separator = path.find_last_of("/\\");
  std::string name = separator == std::string::npos ? path : path.substr(separator + 1);
  // "C:con" is CON in the current folder of drive C.
  if (separator == std::string::npos && name.size() >= 2 && name[1] == ':') name.erase(0, 2);
  // What Windows reads as the device: the part before an extension or a
  // stream's colon, without the spaces before those.
  name = name.substr(0, name.find_first_of(".:"));
  name.erase(name.find_last_not_of(' ') + 1);
  std::string upper;
  for (const char ch : name)
    upper += ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch;
  for (const char *device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"}) {
    if (upper == device) return true;
  }
  if (upper.rfind("COM", 0) != 0 && upper.rfind("LPT", 0) != 0) return false;
  const std::string number = upper.substr(3);
  // A digit, or a superscript one, two or three in UTF-8.
  return (number.size() == 1 && number[0] >= '0' && number[0] <= '9') || number == "\xC2\xB9" ||
         number == "\xC2\xB2" || number == "\xC2\xB3";
}

}  // namespace

Guard::Guard() {
  SetConsoleCtrlHandler(WaitForPicture, TRUE);
  AcquireSRWLockExclusive(&writing_lock);
}

Guard::~Guard() {
  ReleaseSRWLockExclusive(&writing_lock);
  SetConsoleCtrlHandler(WaitForPicture, FALSE);
}

bool ErrorIsTerminal() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

std::string FolderOf(const std::string &path) {
  const std::size_t separator = path.find_last_of("/\\");
  if (separator == std::string::npos) {
    // "C:picture.svg" is in the current folder of drive C.
    return path.size() >= 2 && path[1] == ':' ? path.substr(0, 2) : "";
  }
  return path.substr(0, separator + 1);
}

unsigned long ProcessId() { return GetCurrentProcessId(); }

void CheckTarget(const std::string &path) {
  if (DeviceName(path)) NoFile(path, "which Windows keeps for a device, not a regular file");
  const std::wstring wide = Wide(path);
  const HANDLE existing = CreateFileW(
      wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (existing != INVALID_HANDLE_VALUE) {
    BY_HANDLE_FILE_INFORMATION information{};
    const bool disk = GetFileType(existing) == FILE_TYPE_DISK;
    const bool known = GetFileInformationByHandle(existing, &information) != 0;
    CloseHandle(existing);
    const DWORD attributes = known ? information.dwFileAttributes : 0;
    if (!disk) NoFile(path, "which is a device, not a regular file");
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
        (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
      NoFile(path, "which is a folder");
    }
  }
  // The very file standard output goes to, by its name or through a link
  // to it (same volume and file id): the picture would replace the rows.
  // Wine gives a standard output it inherited from its Unix parent the
  // file's id but volume 0, and no older file information at all: there
  // the id alone decides.
  const HANDLE target =
      CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (target == INVALID_HANDLE_VALUE) return;
  FILE_ID_INFO file{};
  FILE_ID_INFO output{};
  const bool ids = GetFileInformationByHandleEx(target, FileIdInfo, &file, sizeof file) != 0 &&
                   GetFileInformationByHandleEx(GetStdHandle(STD_OUTPUT_HANDLE), FileIdInfo,
                                                &output, sizeof output) != 0;
  CloseHandle(target);
  const bool same_volume = file.VolumeSerialNumber == output.VolumeSerialNumber ||
                           file.VolumeSerialNumber == 0 || output.VolumeSerialNumber == 0;
  if (ids && same_volume && std::memcmp(&file.FileId, &output.FileId, sizeof file.FileId) == 0) {
    NoFile(path, "which is the file standard output goes to");
  }
}

Made WriteNewFile(const std::string &path, const std::string &text, std::string &reason) {
  const HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    reason = Reason(error);
    return error == ERROR_FILE_EXISTS ? Made::kTaken : Made::kNotMade;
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
  if (error == 0) return Made::kWritten;
  reason = Reason(error);
  return Made::kNotWritten;
}

bool Replace(const std::string &from, const std::string &to, std::string &reason) {
  if (MoveFileExW(Wide(from).c_str(), Wide(to).c_str(),
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0) {
    return true;
  }
  reason = Reason(GetLastError());
  return false;
}

void RemoveFile(const std::string &path) { DeleteFileW(Wide(path).c_str()); }

std::string WholePath(const std::string &path) {
  const std::wstring wide = Wide(path);
  const DWORD length = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (length == 0) return path;
  std::wstring full(length, L'\0');
  const DWORD written = GetFullPathNameW(wide.c_str(), length, full.data(), nullptr);
  if (written == 0 || written >= length) return path;
  return Utf8(full.data(), written);
}
