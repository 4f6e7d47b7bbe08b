#include <pthread.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>

#include "console/ending_signals.h"
#include "console/progress_line.h"

namespace {

// Characters on the line now, the echo's columns too; 0 when blank.
std::size_t line_width = 0;

// The display's width as a signal handler reads it.
volatile std::sig_atomic_t erase_width = 0;

void SetWidth(std::size_t characters) {
  line_width = characters;
  erase_width = static_cast<std::sig_atomic_t>(characters);
}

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
  if (PassedTo(drawer, signal)) return;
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

// What a stop from the terminal (Ctrl-Z, SIGTSTP) did before the display
// began, and how the display catches it.
struct sigaction before_stop;
struct sigaction catch_stop;

// The display erased as for Ctrl-C, the echo "^Z" kept, then the process
// stopped by the signal's default action, from within the handler: so it
// goes on here once continued (fg, SIGCONT), catches the next stop again
// and draws the display anew at its next report, at the terminal's width
// then. Only async-signal-safe calls, on the drawing thread, as above.
void StopOnSignal(int signal) {
  if (PassedTo(drawer, signal)) return;
  const int saved = errno;
  if (erase_width > 0) {
    const ssize_t done = write(STDERR_FILENO, kEraseAfterEcho, sizeof kEraseAfterEcho - 1);
    static_cast<void>(done);
  }
  struct sigaction stop {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  sigaction(signal, &stop, nullptr);
  // Blocked while the handler runs, the signal raised waits until it is
  // unblocked, and stops the process there.
  sigset_t stopping;
  sigemptyset(&stopping);
  sigaddset(&stopping, signal);
  raise(signal);
  pthread_sigmask(SIG_UNBLOCK, &stopping, nullptr);
  // Continued.
  pthread_sigmask(SIG_BLOCK, &stopping, nullptr);
  sigaction(signal, &catch_stop, nullptr);
  resized.store(true);
  errno = saved;
}

}  // namespace

bool TakesEscapes() {
  const char *const term = std::getenv("TERM");
  return term == nullptr || std::string(term) != "dumb";
}

void BeginLine() {
  SetWidth(0);
  resized.store(true);
  drawer = pthread_self();
  CatchEndingSignals(EraseOnSignal, before);
  struct sigaction resize {};
  resize.sa_handler = NoteResize;
  resize.sa_flags = SA_RESTART;
  sigemptyset(&resize.sa_mask);
  sigaction(SIGWINCH, &resize, &before_resize);
  // A stop ignored, as a shell without job control may leave it, stays so.
  catch_stop.sa_handler = StopOnSignal;
  catch_stop.sa_flags = SA_RESTART;
  sigemptyset(&catch_stop.sa_mask);
  for (const int signal : kEndingSignals) sigaddset(&catch_stop.sa_mask, signal);
  sigaction(SIGTSTP, nullptr, &before_stop);
  if (before_stop.sa_handler != SIG_IGN) sigaction(SIGTSTP, &catch_stop, nullptr);
}

void EndLine() {
  ReleaseEndingSignals(before);
  sigaction(SIGWINCH, &before_resize, nullptr);
  if (before_stop.sa_handler != SIG_IGN) sigaction(SIGTSTP, &before_stop, nullptr);
}

bool ColumnsMayHaveChanged() { return resized.load(); }

std::size_t CurrentColumns(std::size_t last) {
  if (!resized.exchange(false)) return last;
  winsize size{};
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0) return size.ws_col;
  return 0;
}

void DrawLine(const std::string &line) {
  const std::string text = '\r' + std::string(kEcho, ' ') + line;
  // Set first: a signal arriving while the line is written erases all of it.
  SetWidth(text.size() - 1);
  std::cerr << text + "\033[J\r" << std::flush;
}

void EraseLine() {
  if (line_width == 0) return;
  std::cerr << kEraseAll << std::flush;
  SetWidth(0);
}
