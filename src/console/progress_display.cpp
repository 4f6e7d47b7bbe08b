#include "console/progress_display.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "console/console.h"
#include "console/ending_signals.h"

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <pthread.h>
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace {

// How the display keeps to the line it draws on, however the terminal's
// width changes under it.
//
// A terminal made narrower rewraps the lines it holds into rows of the new
// width (tmux, most terminal emulators and the Windows console do), or cuts
// them (xterm, the Linux console), and the program cannot ask which
// without reading the answer from its input, where it would take what was
// typed ahead. So nothing may depend on where a rewrap leaves the end of a
// line: a carriage return there reaches only the line's last row, and a
// move up from it, on a terminal that cut the line instead, would reach
// into what was on screen before the program. The cursor therefore waits
// at the start of the display's line, which every terminal keeps at the
// start of the line's first row, rewrapped or cut. Each draw returns
// there, writes the line anew and erases all after it to the end of the
// screen: below the display's line there is only what came after it (the
// rest of the line rewrapped, an echo of keys typed), which the program's
// own output would write over next. Nothing above the line is touched.
// (tmux, rewrapping a line near the top of its screen, moves the line's
// first rows into its history, out of any program's reach, and keeps the
// cursor at the top of the screen, on a later row of the line: from there
// too the draw clears what is on screen.)
//
// The cursor waiting there, a terminal echoes a typed Ctrl-C ("^C") at the
// start of the line: the line begins with kEcho blank columns that the
// echo takes, and erasing after a signal starts after them.

// Columns of the echo of a typed Ctrl-C, "^C", at the start of the line.
constexpr std::size_t kEcho = 2;

// Longest display, characters, where the terminal does not say its width:
// far more than any step's line needs.
constexpr std::size_t kLongest = 200;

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

// Characters the text of a display may have in `columns`: what the echo's
// columns leave, less one more, since a line that fills the last column
// leaves some terminals waiting to wrap at the next character and others
// on the row below, where the carriage return would not reach the line's
// start. 0 in a terminal of kEcho + 1 columns or fewer: nothing fits there.
std::size_t Room(std::size_t columns) {
  if (columns == 0) return kLongest;
  return columns > kEcho + 1 ? std::min(columns - kEcho - 1, kLongest) : 0;
}

using Clock = std::chrono::steady_clock;

// How long a run goes before its progress is shown, and how often the
// display is redrawn after that.
constexpr Clock::duration kQuiet = std::chrono::seconds(1);
constexpr Clock::duration kRedraw = std::chrono::milliseconds(100);

struct Display {
  Clock::time_point started;
  Clock::time_point drawn;
  std::size_t width = 0;    // characters on the line now, the echo's columns too; 0 when blank
  std::size_t columns = 0;  // of the terminal, as last read (Linux)
  std::int32_t total = 0;   // units of the run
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

// Blanks the cells of the display's line from its `from`th on, to the end
// of its first row and on to its `width`th, row after row as the console
// holds a line rewrapped; the cursor, at the line's start, stays there.
// The console's own call: it needs no escape sequences and moves nothing.
void BlankLine(std::size_t from, std::size_t width) {
  const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (GetConsoleScreenBufferInfo(err, &info) == 0 || info.dwSize.X <= 0) return;
  const auto columns = static_cast<std::size_t>(info.dwSize.X);
  const std::size_t end = std::max(width, columns);
  if (from >= end) return;
  const COORD at{static_cast<SHORT>(from % columns),
                 static_cast<SHORT>(info.dwCursorPosition.Y + from / columns)};
  DWORD written = 0;
  FillConsoleOutputCharacterA(err, ' ', static_cast<DWORD>(end - from), at, &written);
}
#else
// From the start of the display's line, past the echo's columns, all
// erased to the end of the screen (ESC [ J). Never from the top left
// corner: tmux takes an erasing from there for a clearing of the screen
// and keeps the screen in its history, display and all.
constexpr char kEraseAfterEcho[] = "\r\033[2C\033[J";
static_assert(kEcho == 2, "kEraseAfterEcho steps over the echo's columns");
// The same, then the echo's columns too, to the end of the line (ESC [ K):
// an echo of Ctrl-C while SIGINT is ignored goes with the display. The
// cursor is left at the line's start.
constexpr char kEraseAll[] = "\r\033[2C\033[J\r\033[K";

// Set on a change of the terminal's size (SIGWINCH), in whichever thread
// the signal finds, and taken by the drawing thread before a draw: the
// width is read again and the display drawn at once, so that a line the
// terminal rewrapped does not stay over several rows until the next
// redraw. Lock-free, as a signal handler needs it; set at the start, for
// the first draw to read the width.
std::atomic<bool> resized{true};
static_assert(std::atomic<bool>::is_always_lock_free);

void NoteResize(int /*signal*/) { resized.store(true); }
#endif

void Erase() {
  if (display.width == 0) return;
#if defined(_WIN32)
  const Drawing drawing;
  if (ending) return;
  BlankLine(0, display.width);
#else
  std::cerr << kEraseAll << std::flush;
#endif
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

// Draws `line`, which fits the terminal's width, over the display's line,
// and leaves the cursor at the line's start.
void DrawLine(const std::string &line) {
  const std::string text = '\r' + std::string(kEcho, ' ') + line;
#if defined(_WIN32)
  const Drawing drawing;
  if (ending) return;
  const std::size_t before = display.width;
  SetWidth(text.size() - 1);
  std::cerr << text + '\r' << std::flush;
  BlankLine(text.size() - 1, before);
#else
  // Set first: a signal arriving while the line is written erases all of it.
  SetWidth(text.size() - 1);
  std::cerr << text + "\033[J\r" << std::flush;
#endif
}

// Whether the display is on: between StartProgress at a terminal and
// EndProgress.
bool showing = false;

void Show(const char *step, std::int32_t done) {
  const Clock::time_point now = Clock::now();
  if (now - display.started < kQuiet) return;
#if defined(_WIN32)
  // The width checked before each draw: the console tells of a change only
  // among its input events, and reading those would take keys typed ahead.
  if (now - display.drawn < kRedraw) return;
  const std::size_t columns = Columns();
#else
  if (now - display.drawn < kRedraw && !resized.load()) return;
  if (resized.exchange(false)) display.columns = Columns();
  const std::size_t columns = display.columns;
#endif
  display.drawn = now;
  const auto percent = static_cast<int>(100.0 * done / display.total);
  const std::string line = Line(step, percent, Room(columns));
  if (line.empty()) {
    Erase();
  } else {
    DrawLine(line);
  }
}

#if defined(_WIN32)
// Runs on a thread of its own when Ctrl+C, Ctrl+Break or closing the
// console ends the program; FALSE passes the event on to the default
// handler, which ends the process. The lock, never released, keeps the
// drawing thread from drawing again meanwhile. The console echoes no
// Ctrl+C: the whole line goes.
BOOL WINAPI EraseOnEnd(DWORD /*event*/) {
  AcquireSRWLockExclusive(&drawing_lock);
  ending = true;
  const auto width = static_cast<std::size_t>(erase_width);
  if (width > 0) BlankLine(0, width);
  return FALSE;
}
#else
// What the ending signals did before the display began, and the signal
// of a change of size.
EndingBefore before;
struct sigaction before_resize;

// The thread that draws: the one that started the display. Set before the
// handler is installed and before any other thread of the run starts.
pthread_t drawer;

// Only async-signal-safe calls: the erasing text was prepared before, and
// the default action, restored, ends the program with the signal's own
// status once the handler returns and the signal, blocked until then, is
// delivered again. Erasing is left to the drawing thread: there, the
// handler runs between two of its steps, and nothing is drawn after it;
// from any other thread, a display could still follow the erasing before
// the process ends. The echo of a typed Ctrl-C stays, with the cursor
// after it, as it would be without the display; after a signal that has
// no echo, the cursor goes back to the start of the line.
void EraseOnSignal(int signal) {
  if (pthread_equal(pthread_self(), drawer) == 0) {
    pthread_kill(drawer, signal);
    return;
  }
  if (erase_width > 0) {
    // About a failed write there is nothing left to do but end.
    if (write(STDERR_FILENO, kEraseAfterEcho, sizeof kEraseAfterEcho - 1) > 0 && signal != SIGINT) {
      const ssize_t done = write(STDERR_FILENO, "\r", 1);
      static_cast<void>(done);
    }
  }
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}
#endif

void CatchSignals() {
#if defined(_WIN32)
  SetConsoleCtrlHandler(EraseOnEnd, TRUE);
#else
  CatchEndingSignals(EraseOnSignal, before);
  struct sigaction resize {};
  resize.sa_handler = NoteResize;
  resize.sa_flags = SA_RESTART;
  sigemptyset(&resize.sa_mask);
  sigaction(SIGWINCH, &resize, &before_resize);
#endif
}

void ReleaseSignals() {
#if defined(_WIN32)
  SetConsoleCtrlHandler(EraseOnEnd, FALSE);
#else
  ReleaseEndingSignals(before);
  sigaction(SIGWINCH, &before_resize, nullptr);
#endif
}

}  // namespace

void StartProgress(std::int32_t total, const char *unit) {
  if (!IsTerminal(stderr)) return;
#if !defined(_WIN32)
  // A terminal that says it cannot move its cursor as asked would show the
  // escape sequences as they are.
  const char *const term = std::getenv("TERM");
  if (term != nullptr && std::string(term) == "dumb") return;
#endif
  display = Display{};
  display.total = total;
  display.unit = unit;
  display.started = Clock::now();
  SetWidth(0);
#if !defined(_WIN32)
  resized.store(true);
  drawer = pthread_self();
#endif
  CatchSignals();
  showing = true;
}

void ShowProgress(const char *step, std::int32_t done) {
  if (showing) Show(step, done);
}

bool ProgressShown() { return showing; }

void EndProgress() {
  if (!showing) return;
  showing = false;
  Erase();
  ReleaseSignals();
}
