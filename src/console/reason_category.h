// The category of Windows' error codes, whose message each operating
// system's part of reason.cpp gives (reason_windows.cpp, reason_unix.cpp).
#ifndef PERFEKTGAS_CONSOLE_REASON_CATEGORY_H
#define PERFEKTGAS_CONSOLE_REASON_CATEGORY_H

#include <string>
#include <system_error>

class WindowsErrors : public std::error_category {
 public:
  [[nodiscard]] const char *name() const noexcept override { return "windows"; }
  [[nodiscard]] std::string message(int code) const override;
};

#endif
