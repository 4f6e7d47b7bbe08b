// What the dialogue needs of the console it runs on.
#ifndef PERFEKTGAS_CONSOLE_CONSOLE_H
#define PERFEKTGAS_CONSOLE_CONSOLE_H

#include <cstdio>

// Makes std::cin read standard input through a buffer that tells a read
// error from the end of input: on an error it throws a std::system_error
// with the system's reason, which the reading of values reports. At a
// terminal that echoes, the end of input after a typed line not ended by a
// line break (Ctrl-D) ends that line on the terminal, so that what follows
// starts on a line of its own.
void UseCheckedInput();

// Whether `stream` is a terminal (on Windows: a character device, the null
// device too; InputIsTerminal tells a console apart).
bool IsTerminal(std::FILE *stream);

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
