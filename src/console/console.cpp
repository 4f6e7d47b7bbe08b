#include "console/console.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <streambuf>
#include <system_error>

#include "console/reason.h"

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <io.h>
#include <windows.h>
#else
#include <termios.h>
#include <unistd.h>
#endif

bool IsTerminal(std::FILE *stream) {
#if defined(_WIN32)
  return _isatty(_fileno(stream)) != 0;
#else
  return isatty(fileno(stream)) != 0;
#endif
}

namespace {

// Where a typed value is ended by the end of input (Ctrl-D) rather than a
// line break, the terminal's echo of it leaves the cursor on its line, and
// the next prompt or the message that ends the run would go on after it.
// Writing a line break to the terminal that echoed, the one on standard
// input, ends that line without adding a byte to an output piped or
// redirected; where standard input is not open for writing, stderr at a
// terminal takes it. On Windows the console's echo of the line that ends
// the input (Ctrl+Z, Enter) holds its line break already.
void EndEchoedLine() {
#if !defined(_WIN32)
  termios modes{};
  if (tcgetattr(STDIN_FILENO, &modes) != 0 || (modes.c_lflag & ECHO) == 0) return;
  // What the program wrote before goes out first.
  std::fflush(stdout);
  if (write(STDIN_FILENO, "\n", 1) == 1 || isatty(STDERR_FILENO) == 0) return;
  // About a line break that could not be written there is nothing to say:
  // the output that follows reports its own failure.
  const ssize_t done = write(STDERR_FILENO, "\n", 1);
  static_cast<void>(done);
#endif
}

// Standard input one character at a time through the C library, as the
// standard stream does it, but with a read error thrown rather than taken
// for the end of input, and a typed line that the end of input cut short
// ended on the terminal.
class CheckedInput : public std::streambuf {
 protected:
  int_type underflow() override {
    errno = 0;
#if defined(_WIN32)
    SetLastError(0);
#endif
    const int got = std::getc(stdin);
    if (got == EOF) {
      if (std::ferror(stdin) == 0) {
        // Every byte the input gave was read: the last of them is the
        // last the terminal echoed.
        if (!line_ended_) EndEchoedLine();
        line_ended_ = true;
        return traits_type::eof();
      }
      const int error = errno != 0 ? errno : EIO;
#if defined(_WIN32)
      const std::error_code reason = CallError(error, GetLastError());
#else
      const std::error_code reason = CallError(error, 0);
#endif
      std::clearerr(stdin);
      throw std::system_error(reason);
    }
    held_ = static_cast<char>(got);
    line_ended_ = held_ == '\n';
    setg(&held_, &held_, &held_ + 1);
    return traits_type::to_int_type(held_);
  }

 private:
  char held_ = 0;
  // Whether the bytes read so far end with a line break, or there are none.
  bool line_ended_ = true;
};

}  // namespace

void UseCheckedInput() {
  static CheckedInput checked;
  std::cin.rdbuf(&checked);
}

void ClosingPause() {
#if defined(_WIN32)
  std::system("pause");
#else
  if (!IsTerminal(stdin) || !IsTerminal(stdout)) return;
  std::cout << "Press Enter to continue . . ." << std::flush;
  // The line that held the last extent is still waiting; only a new one
  // counts as the answer.
  constexpr auto kLine = std::numeric_limits<std::streamsize>::max();
  std::cin.ignore(kLine, '\n');
  std::cin.ignore(kLine, '\n');
  // No Enter came to end the prompt's line; the shell's prompt would
  // follow on it.
  if (!std::cin.good()) std::cout << '\n' << std::flush;
#endif
}

bool InputIsTerminal() {
#if defined(_WIN32)
  // A console's input has a console mode; a file, pipe or the null device,
  // which _isatty takes for a terminal too, has none.
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
#else
  return IsTerminal(stdin);
#endif
}

void PauseAfterError() {
#if defined(_WIN32)
  if (InputIsTerminal()) std::system("pause");
#endif
}
