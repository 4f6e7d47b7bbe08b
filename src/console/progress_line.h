// The line the progress display draws on, kept by each operating system's
// own means: escape sequences and POSIX signals (progress_line_unix.cpp),
// or the console's own calls and control handlers
// (progress_line_windows.cpp). Used by the progress display alone, on the
// thread that draws, between BeginLine and EndLine.
#ifndef PERFEKTGAS_CONSOLE_PROGRESS_LINE_H
#define PERFEKTGAS_CONSOLE_PROGRESS_LINE_H

#include <cstddef>
#include <string>

// Columns of the echo of a typed Ctrl-C, "^C", at the start of the line.
constexpr std::size_t kEcho = 2;

// Whether the terminal on stderr can show the display: not one that says
// it cannot move its cursor as asked (TERM=dumb), which would show the
// escape sequences as they are.
bool TakesEscapes();

// Before: the line is blank, and the calling thread is the one that draws.
// After: the ending signals (and, on POSIX, a change of the terminal's
// size and a stop from it, Ctrl-Z) are caught, so that the display is
// erased before the program ends or stops, and drawn again once it goes on.
void BeginLine();
// The signals released again.
void EndLine();

// Whether the terminal's width may have changed since CurrentColumns last
// read it: the display is drawn again at once then.
bool ColumnsMayHaveChanged();
// Columns of the terminal on stderr, or 0 when it does not say: read again
// where it may have changed, else `last`.
std::size_t CurrentColumns(std::size_t last);

// Draws `line`, which fits the terminal's width, over the display's line,
// and leaves the cursor at the line's start.
void DrawLine(const std::string &line);
// Erases the display's line, if anything is on it.
void EraseLine();

#endif
