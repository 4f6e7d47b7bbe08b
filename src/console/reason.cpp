#include "console/reason.h"

#include <cerrno>

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

namespace {

class Windows : public std::error_category {
 public:
  [[nodiscard]] const char *name() const noexcept override { return "windows"; }
  [[nodiscard]] std::string message(int code) const override;
};

#if defined(_WIN32)
std::string Windows::message(int code) const {
  wchar_t *wide = nullptr;
  // FORMAT_MESSAGE_IGNORE_INSERTS: a text with %1 in it is no template
  // to fill here. Language 0: the user's, as the system chooses it.
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t *>(&wide), 0, nullptr);
  std::string text;
  if (length > 0) {
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(length), nullptr, 0,
                                          nullptr, nullptr);
    if (bytes > 0) {
      text.resize(static_cast<std::size_t>(bytes));
      WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(length), text.data(), bytes, nullptr,
                          nullptr);
    }
  }
  LocalFree(wide);
  // A message after a colon, as the C library's reasons read: no line
  // break, no period at the end.
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
    text.pop_back();
  }
  if (!text.empty() && text.back() == '.') text.pop_back();
  return text.empty() ? "error " + std::to_string(static_cast<unsigned long>(code)) : text;
}
#else
std::string Windows::message(int code) const { return "error " + std::to_string(code); }
#endif

}  // namespace

const std::error_category &WindowsCategory() {
  static const Windows category;
  return category;
}

std::error_code CallError(int error, unsigned long windows) {
#if defined(_WIN32)
  if (error == EINVAL && windows != 0) return {static_cast<int>(windows), WindowsCategory()};
#else
  static_cast<void>(windows);
#endif
  return {error, std::generic_category()};
}
