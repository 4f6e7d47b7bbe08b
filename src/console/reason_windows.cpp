#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cerrno>

#include "console/reason.h"
#include "console/reason_category.h"
#include "console/utf16.h"

std::string WindowsErrors::message(int code) const {
  wchar_t *wide = nullptr;
  // FORMAT_MESSAGE_IGNORE_INSERTS: a text with %1 in it is no template
  // to fill here. Language 0: the user's, as the system chooses it.
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t *>(&wide), 0, nullptr);
  std::string text = length > 0 ? Utf8(wide, length) : "";
  LocalFree(wide);
  // A message after a colon, as the C library's reasons read: no line
  // break, no period at the end.
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
    text.pop_back();
  }
  if (!text.empty() && text.back() == '.') text.pop_back();
  return text.empty() ? "error " + std::to_string(static_cast<unsigned long>(code)) : text;
}

std::error_code CallError(int error, unsigned long windows) {
  if (error == EINVAL && windows != 0) return {static_cast<int>(windows), WindowsCategory()};
  return {error, std::generic_category()};
}

void ClearCallErrors() {
  errno = 0;
  SetLastError(0);
}

std::error_code LastCallError(int error) { return CallError(error, GetLastError()); }
