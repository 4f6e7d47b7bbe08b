#include "console/output.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "console/reason.h"

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <unistd.h>

#include <csignal>
#endif

namespace {

// A pipe of the system's, both ends open until Close.
struct Pipe {
#if defined(_WIN32)
  HANDLE read = nullptr;
  HANDLE write = nullptr;
  Pipe() { EXPECT_NE(CreatePipe(&read, &write, nullptr, 1 << 16), 0); }
  static void Close(HANDLE &end) {
    if (end != nullptr) CloseHandle(end);
    end = nullptr;
  }
  [[nodiscard]] std::string ReadSome(std::size_t most) const {
    std::string text(most, '\0');
    DWORD got = 0;
    EXPECT_NE(ReadFile(read, text.data(), static_cast<DWORD>(most), &got, nullptr), 0);
    text.resize(got);
    return text;
  }
#else
  int read = -1;
  int write = -1;
  Pipe() {
    int ends[2];
    EXPECT_EQ(pipe(ends), 0);
    read = ends[0];
    write = ends[1];
  }
  static void Close(int &end) {
    if (end >= 0) close(end);
    end = -1;
  }
  [[nodiscard]] std::string ReadSome(std::size_t most) const {
    std::string text(most, '\0');
    const ssize_t got = ::read(read, text.data(), most);
    text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return text;
  }
#endif
  ~Pipe() {
    Close(read);
    Close(write);
  }
  Pipe(const Pipe &) = delete;
  Pipe &operator=(const Pipe &) = delete;
};

TEST(WriteBlock, WritesTheWholeBlock) {
  const Pipe pipe;
  const std::string block = "Pressure: 16\nTemperature: 1925.95\n";
  const Sent sent = WriteBlock(pipe.write, block.data(), block.size());
  EXPECT_EQ(sent.bytes, block.size());
  EXPECT_FALSE(sent.error);
  EXPECT_EQ(pipe.ReadSome(block.size()), block);
}

#if defined(_WIN32)
// FormatMessage's own text for `code`, in the user's language, as a reason
// after a colon reads: no period, no line break at its end.
std::string FormatMessageText(DWORD code) {
  char text[512] = {};
  wchar_t wide[512] = {};
  const DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                      nullptr, code, 0, wide, 512, nullptr);
  EXPECT_GT(length, 0u) << code;
  WideCharToMultiByte(CP_UTF8, 0, wide, -1, text, sizeof text, nullptr, nullptr);
  std::string reason = text;
  while (!reason.empty() && std::string("\r\n .").find(reason.back()) != std::string::npos) {
    reason.pop_back();
  }
  return reason;
}
#endif

// Regression: on Windows a write to a pipe with no reader gave the C
// runtime's "Invalid argument" alone.
TEST(WriteBlock, GivesTheSystemsReasonWhenItRefuses) {
  Pipe pipe;
  Pipe::Close(pipe.read);
#if defined(_WIN32)
  SetLastError(0);
  DWORD written = 0;
  // The error Windows gives for the very same write, and its text.
  EXPECT_EQ(WriteFile(pipe.write, "x", 1, &written, nullptr), 0);
  const DWORD code = GetLastError();
  const Sent sent = WriteBlock(pipe.write, "x", 1);
  EXPECT_EQ(sent.error.category(), WindowsCategory());
  EXPECT_EQ(sent.error.value(), static_cast<int>(code));
  EXPECT_EQ(sent.error.message(), FormatMessageText(code));
  EXPECT_NE(sent.error.message(), "Invalid argument");
#else
  const auto before = std::signal(SIGPIPE, SIG_IGN);
  const Sent sent = WriteBlock(pipe.write, "x", 1);
  std::signal(SIGPIPE, before);
  EXPECT_EQ(sent.error, std::error_code(EPIPE, std::generic_category()));
#endif
  EXPECT_EQ(sent.bytes, 0u);
}

// Where the C runtime gives only EINVAL, Windows' own error is the reason.
TEST(CallError, TakesWindowsErrorOnlyForAnInvalidArgument) {
  EXPECT_EQ(CallError(ENOSPC, 5), std::error_code(ENOSPC, std::generic_category()));
  EXPECT_EQ(CallError(EINVAL, 0), std::error_code(EINVAL, std::generic_category()));
#if defined(_WIN32)
  for (const DWORD code : {ERROR_BROKEN_PIPE, ERROR_NO_DATA, ERROR_DIRECTORY, ERROR_ACCESS_DENIED,
                           ERROR_INVALID_HANDLE}) {
    const std::error_code error = CallError(EINVAL, code);
    EXPECT_EQ(error, std::error_code(static_cast<int>(code), WindowsCategory()));
    EXPECT_EQ(error.message(), FormatMessageText(code)) << code;
  }
#else
  EXPECT_EQ(CallError(EINVAL, 109), std::error_code(EINVAL, std::generic_category()));
#endif
}

}  // namespace
