// What the dialogue needs of the console it runs on.
#ifndef PERFEKTGAS_PROGRAM_CONSOLE_H
#define PERFEKTGAS_PROGRAM_CONSOLE_H

#include <cstdint>

// Makes std::cin read standard input through a buffer that tells a read
// error from the end of input: on an error it throws a std::system_error
// with the system's reason, which the reading of values reports. At a
// terminal that echoes, the end of input after a typed line not ended by a
// line break (Ctrl-D) ends that line on the terminal, so that what follows
// starts on a line of its own.
void UseCheckedInput();

// While a run of `total` particles (or other `unit`s, such as the runs of a
// study) lasts longer than about a second, shows on
// stderr how far it has come, on one line that begins with room for a
// terminal's echo of Ctrl-C, but only when stderr is a terminal (and not
// one that calls itself "dumb"); a narrow terminal gets a shorter form, down
// to the percentage, or nothing, and the form follows the terminal's width
// as it changes. The cursor waits at the start of the line, and each draw
// erases what is left after it of the line before, rewrapped by the
// terminal or not, without touching anything above it. EndProgress erases
// the display again. Between the two, Progress of the gas model points
// here, and an interrupt, termination or hangup signal erases the display
// before it ends the program as it would have without it. The thread that
// calls StartProgress is the one that calls Progress and EndProgress.
void StartProgress(std::int32_t total, const char *unit = "particles");
void EndProgress();

// Whether standard input is a terminal (on Windows: a console), where
// someone types the values and can be asked again.
bool InputIsTerminal();

// Keeps the console open at the end of a run. On Windows the command
// processor's "pause" does it; elsewhere, when the dialogue runs on a
// terminal, a prompt waits for Enter, and the end of input there ends the
// prompt's line. Piped or redirected, there is no one to wait for, and the
// run ends at once.
void ClosingPause();

// Keeps the console open after an error message on Windows, where a
// program started from the desktop loses its window as it ends, but only
// when its input is a console: someone is there to read it. Elsewhere the
// terminal outlives the program, and nothing waits.
void PauseAfterError();

#endif
