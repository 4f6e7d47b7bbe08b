// Reading and checking the values of a run, typed or given as arguments.
#ifndef PERFEKTGAS_CONSOLE_INPUT_H
#define PERFEKTGAS_CONSOLE_INPUT_H

#include <cstdint>
#include <iosfwd>
#include <string>

#include "study/face_types.h"

// Each value is one token: the characters up to the next blank, tab or line
// break, checked as the door checks it (FaceCount, FaceExtent). The end of input before a
// token is a FaceError with kBadInput. A stream that cannot be read is not at
// its end: its buffer throws a std::system_error with the system's reason,
// and the FaceError gives that reason.

// Reads the next token from `in` and checks it as FaceCount does.
std::int32_t ReadCount(std::istream &in);

// Reads the next token from `in` and checks it as FaceExtent does.
double ReadExtent(std::istream &in, const char *which);

// Reads and drops what is left of the current line of `in`, its line
// break included; at the end of input there is nothing left to drop. A
// read error is a FaceError with kBadInput that gives the system's reason.
void DropRestOfLine(std::istream &in);

#endif
