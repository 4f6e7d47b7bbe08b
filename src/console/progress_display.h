// How far a long run has come, shown on the terminal it runs at.
#ifndef PERFEKTGAS_CONSOLE_PROGRESS_DISPLAY_H
#define PERFEKTGAS_CONSOLE_PROGRESS_DISPLAY_H

#include <cstdint>

// While a run of `total` particles (or other `unit`s, such as the runs of a
// study) lasts longer than about a second, shows on
// stderr how far it has come, on one line that begins with room for a
// terminal's echo of Ctrl-C, but only when stderr is a terminal (and not
// one that calls itself "dumb"); a narrow terminal gets a shorter form, down
// to the percentage, or nothing, and the form follows the terminal's width
// as it changes. The cursor waits at the start of the line, and each draw
// erases what is left after it of the line before, rewrapped by the
// terminal or not, without touching anything above it. EndProgress erases
// the display again. Between the two, ShowProgress draws `done` of the
// total in `step`, and an interrupt, termination or hangup signal erases
// the display before it ends the program as it would have without it. The
// thread that calls StartProgress is the one that calls ShowProgress and
// EndProgress.
void StartProgress(std::int32_t total, const char *unit = "particles");
void ShowProgress(const char *step, std::int32_t done);
void EndProgress();

// Whether the display is on: StartProgress found a terminal, and
// EndProgress has not yet come.
bool ProgressShown();

#endif
