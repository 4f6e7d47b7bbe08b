#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <algorithm>
#include <csignal>
#include <iostream>
#include <string>

#include "console/progress_line.h"

namespace {

// Characters on the line now, the echo's columns too; 0 when blank.
std::size_t line_width = 0;

// The display's width as the control handler reads it.
volatile std::sig_atomic_t erase_width = 0;

void SetWidth(std::size_t characters) {
  line_width = characters;
  erase_width = static_cast<std::sig_atomic_t>(characters);
}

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

}  // namespace

bool TakesEscapes() { return true; }

void BeginLine() {
  SetWidth(0);
  SetConsoleCtrlHandler(EraseOnEnd, TRUE);
}

void EndLine() { SetConsoleCtrlHandler(EraseOnEnd, FALSE); }

// The width checked before each draw: the console tells of a change only
// among its input events, and reading those would take keys typed ahead.
bool ColumnsMayHaveChanged() { return false; }

std::size_t CurrentColumns(std::size_t /*last*/) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info) != 0 && info.dwSize.X > 0) {
    return static_cast<std::size_t>(info.dwSize.X);
  }
  return 0;
}

void DrawLine(const std::string &line) {
  const std::string text = '\r' + std::string(kEcho, ' ') + line;
  const Drawing drawing;
  if (ending) return;
  const std::size_t before = line_width;
  SetWidth(text.size() - 1);
  std::cerr << text + '\r' << std::flush;
  BlankLine(text.size() - 1, before);
}

void EraseLine() {
  if (line_width == 0) return;
  const Drawing drawing;
  if (ending) return;
  BlankLine(0, line_width);
  SetWidth(0);
}
