#include "program/console.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <limits>
#include <streambuf>
#include <string>
#include <system_error>

#include "program/reason.h"
#include "rules/progress.h"

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <io.h>
#include <windows.h>
#else
#include <pthread.h>
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace {

bool IsTerminal(std::FILE *stream) {
#if defined(_WIN32)
  return _isatty(_fileno(stream)) != 0;
#else
  return isatty(fileno(stream)) != 0;
#endif
}

// Standard input one character at a time through the C library, as the
// standard stream does it, but with a read error thrown rather than taken
// for the end of input.
class CheckedInput : public std::streambuf {
 protected:
  int_type underflow() override {
    errno = 0;
#if defined(_WIN32)
    SetLastError(0);
#endif
    const int got = std::getc(stdin);
    if (got == EOF) {
      if (std::ferror(stdin) == 0) return traits_type::eof();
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
    setg(&held_, &held_, &held_ + 1);
    return traits_type::to_int_type(held_);
  }

 private:
  char held_ = 0;
};

// Columns of the terminal on stderr, or 0 when it does not say.
std::size_t Columns() {
#if defined(_WIN32)
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info) != 0 && info.dwSize.X > 0) {
    return static_cast<std::size_t>(info.dwSize.X);
  }
#else
  winsize size{};
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0) return size.ws_col;
#endif
  return 0;
}

using Clock = std::chrono::steady_clock;

// How long a run goes before its progress is shown, and how often the
// display is redrawn after that.
constexpr Clock::duration kQuiet = std::chrono::seconds(1);
constexpr Clock::duration kRedraw = std::chrono::milliseconds(100);

// Longest display, characters: far more than any step's line needs. It
// bounds the erasing text a signal handler writes.
constexpr std::size_t kLongest = 200;

// A carriage return and blanks: the first `n` + 1 characters, then a
// carriage return, erase a display of `n` characters. Made at compile time,
// ready for a signal handler.
struct Blank {
  char text[kLongest + 1]{};
  constexpr Blank() {
    text[0] = '\r';
    for (std::size_t i = 1; i <= kLongest; ++i) text[i] = ' ';
  }
};
constexpr Blank kBlank;

struct Display {
  Clock::time_point started;
  Clock::time_point drawn;
  std::size_t width = 0;   // characters on the line now, 0 when blank
  std::int32_t total = 0;  // particles of the run
  const char *unit = "particles";
};

Display display;

// The display's width as a signal handler reads it.
volatile std::sig_atomic_t erase_width = 0;

void SetWidth(std::size_t width) {
  display.width = width;
  erase_width = static_cast<std::sig_atomic_t>(width);
}

#if defined(_WIN32)
// The console's handler runs on a thread of its own, beside the one that
// draws. Drawing happens under this lock, and the handler takes it for
// good, so that no display follows its erasing before the process ends.
SRWLOCK drawing_lock = SRWLOCK_INIT;
bool ending = false;  // set by the handler, under the lock

// Holds the lock for its scope.
struct Drawing {
  Drawing() { AcquireSRWLockExclusive(&drawing_lock); }
  ~Drawing() { ReleaseSRWLockExclusive(&drawing_lock); }
  Drawing(const Drawing &) = delete;
  Drawing &operator=(const Drawing &) = delete;
};
#endif

// Columns a typed Ctrl-C takes where the terminal echoes it: "^C" goes
// on the line right after the display, before the program hears of it.
constexpr std::size_t kEcho = 2;

// Characters a display may have: room for the echo of a Ctrl-C after it,
// and then one column more, since a line that fills the last column leaves
// some terminals waiting to wrap at the next character. An echo that
// wrapped would leave the cursor on the line below, and the erasing there
// would blank the wrong line. 0 in a terminal of kEcho + 1 columns or
// fewer: nothing fits there.
std::size_t Room() {
  const std::size_t columns = Columns();
  if (columns == 0) return kLongest;
  return columns > kEcho + 1 ? std::min(columns - kEcho - 1, kLongest) : 0;
}

void Erase() {
  if (display.width == 0) return;
  // A terminal made narrower since the line was drawn has cut it already.
  const std::size_t width = std::min(display.width, Room());
  std::cerr.write(kBlank.text, static_cast<std::streamsize>(width + 1)) << '\r' << std::flush;
  SetWidth(0);
}

// The display of `percent` of a run in `step` for `room` characters: the
// whole line where it fits, else the step and the percentage, else the
// percentage alone, else nothing, so that a narrow terminal still shows the
// number that matters.
std::string Line(const char *step, int percent, std::size_t room) {
  const std::string share = std::to_string(percent) + "%";
  const std::string shorter = std::string(step) + ": " + share;
  const std::string whole = shorter + " of " + std::to_string(display.total) + " " + display.unit;
  for (const std::string *form : {&whole, &shorter, &share}) {
    if (form->size() <= room) return *form;
  }
  return "";
}

void Show(const char *step, std::int32_t done) {
  const Clock::time_point now = Clock::now();
  if (now - display.started < kQuiet || now - display.drawn < kRedraw) return;
  display.drawn = now;
  const auto percent = static_cast<int>(100.0 * done / display.total);
  const std::size_t room = Room();
  std::string line = Line(step, percent, room);
  // Blanks over what is left of a longer line before, as far as still shown.
  const std::size_t before = std::min(display.width, room);
  const std::size_t width = std::max(line.size(), before);
  if (width == 0) return;
  line.resize(width, ' ');
#if defined(_WIN32)
  const Drawing drawing;
  if (ending) return;
#endif
  // Set first: a signal arriving while the line is written erases all of it.
  SetWidth(width);
  std::cerr << '\r' + line << std::flush;
}

#if defined(_WIN32)
// Runs on a thread of its own when Ctrl+C, Ctrl+Break or closing the
// console ends the program; FALSE passes the event on to the default
// handler, which ends the process. The lock, never released, keeps the
// drawing thread from drawing again meanwhile.
BOOL WINAPI EraseOnEnd(DWORD /*event*/) {
  AcquireSRWLockExclusive(&drawing_lock);
  ending = true;
  const auto width = static_cast<DWORD>(erase_width);
  if (width > 0) {
    const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    DWORD written = 0;
    WriteFile(err, kBlank.text, width + 1, &written, nullptr);
    WriteFile(err, "\r", 1, &written, nullptr);
  }
  return FALSE;
}
#else
// The signals that end a run someone no longer wants, each with what it
// did before the display began.
constexpr int kEnding[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction before[std::size(kEnding)];

// The thread that draws: the one that started the display. Set before the
// handler is installed and before any other thread of the run starts.
pthread_t drawer;

// Only async-signal-safe calls: the erasing text was prepared before, and
// the default action, restored, ends the program with the signal's own
// status once the handler returns and the signal, blocked until then, is
// delivered again. Erasing is left to the drawing thread: there, the
// handler runs between two of its steps, and nothing is drawn after it;
// from any other thread, a display could still follow the erasing before
// the process ends.
void EraseOnSignal(int signal) {
  if (pthread_equal(pthread_self(), drawer) == 0) {
    pthread_kill(drawer, signal);
    return;
  }
  const auto width = static_cast<std::size_t>(erase_width);
  if (width > 0) {
    // About a failed write there is nothing left to do but end.
    if (write(STDERR_FILENO, kBlank.text, width + 1) > 0) {
      const ssize_t done = write(STDERR_FILENO, "\r", 1);
      static_cast<void>(done);
    }
  }
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}
#endif

void CatchEnding() {
#if defined(_WIN32)
  SetConsoleCtrlHandler(EraseOnEnd, TRUE);
#else
  struct sigaction action {};
  action.sa_handler = EraseOnSignal;
  // The threads a signal only passes through go on with what they did.
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (const int signal : kEnding) sigaddset(&action.sa_mask, signal);
  for (std::size_t i = 0; i < std::size(kEnding); ++i) {
    sigaction(kEnding[i], nullptr, &before[i]);
    // A signal ignored, as nohup does with hangups, stays ignored.
    if (before[i].sa_handler != SIG_IGN) sigaction(kEnding[i], &action, nullptr);
  }
#endif
}

void ReleaseEnding() {
#if defined(_WIN32)
  SetConsoleCtrlHandler(EraseOnEnd, FALSE);
#else
  for (std::size_t i = 0; i < std::size(kEnding); ++i) {
    if (before[i].sa_handler != SIG_IGN) sigaction(kEnding[i], &before[i], nullptr);
  }
#endif
}

}  // namespace

void UseCheckedInput() {
  static CheckedInput checked;
  std::cin.rdbuf(&checked);
}

void StartProgress(std::int32_t total, const char *unit) {
  if (!IsTerminal(stderr)) return;
  display = Display{};
  display.total = total;
  display.unit = unit;
  display.started = Clock::now();
  SetWidth(0);
#if !defined(_WIN32)
  drawer = pthread_self();
#endif
  CatchEnding();
  Progress = Show;
}

void EndProgress() {
  if (Progress == nullptr) return;
  Progress = nullptr;
  Erase();
  ReleaseEnding();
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
