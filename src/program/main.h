// The whole program, which each operating system's entry point calls
// (entry_unix.cpp, entry_windows.cpp).
#ifndef PERFEKTGAS_PROGRAM_MAIN_H
#define PERFEKTGAS_PROGRAM_MAIN_H

// Its arguments read, the run done and reported; returns the exit status.
// argv[0] is the program's name, argv[argc] null, every argument UTF-8.
int Main(int argc, char *argv[]);

// Says that memory ran out, before Main could start; returns kNoMemory.
int FailOutOfMemory();

#endif
