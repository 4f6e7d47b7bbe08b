#include "console/progress_display.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "console/console.h"
#include "console/progress_line.h"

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

// Longest display, characters, where the terminal does not say its width:
// far more than any step's line needs.
constexpr std::size_t kLongest = 200;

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
  std::size_t columns = 0;  // of the terminal, as last read
  std::int32_t total = 0;   // units of the run
  const char *unit = "particles";
};

Display display;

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

// Whether the display is on: between StartProgress at a terminal and
// EndProgress.
bool showing = false;

void Show(const char *step, std::int32_t done) {
  const Clock::time_point now = Clock::now();
  if (now - display.started < kQuiet) return;
  if (now - display.drawn < kRedraw && !ColumnsMayHaveChanged()) return;
  display.columns = CurrentColumns(display.columns);
  display.drawn = now;
  const auto percent = static_cast<int>(100.0 * done / display.total);
  const std::string line = Line(step, percent, Room(display.columns));
  if (line.empty()) {
    EraseLine();
  } else {
    DrawLine(line);
  }
}

}  // namespace

void StartProgress(std::int32_t total, const char *unit) {
  if (!IsTerminal(stderr) || !TakesEscapes()) return;
  display = Display{};
  display.total = total;
  display.unit = unit;
  display.started = Clock::now();
  BeginLine();
  showing = true;
}

void ShowProgress(const char *step, std::int32_t done) {
  if (showing) Show(step, done);
}

bool ProgressShown() { return showing; }

void EndProgress() {
  if (!showing) return;
  showing = false;
  EraseLine();
  EndLine();
}
