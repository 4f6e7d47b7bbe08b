// The operating system's part of the console (console_unix.cpp,
// console_windows.cpp) that its shared part calls.
#ifndef PERFEKTGAS_CONSOLE_CONSOLE_OS_H
#define PERFEKTGAS_CONSOLE_CONSOLE_OS_H

// Where a typed value is ended by the end of input (Ctrl-D) rather than a
// line break, the terminal's echo of it leaves the cursor on its line, and
// the next prompt or the message that ends the run would go on after it.
// Writing a line break to the terminal that echoed, the one on standard
// input, ends that line without adding a byte to an output piped or
// redirected; where standard input is not open for writing, stderr at a
// terminal takes it. On Windows the console's echo of the line that ends
// the input (Ctrl+Z, Enter) holds its line break already.
void EndEchoedLine();

#endif
