// Reading and checking what a person types.
#ifndef PERFEKTGAS_INPUT_H
#define PERFEKTGAS_INPUT_H

#include <cstdint>
#include <iosfwd>

#include "failure.h"

// Each value is one token: the characters up to the next blank, tab or line
// break, as formatted extraction takes them. A token is accepted when
// formatted extraction of the asked type reads all of it, and so gets the
// very value that extraction gives; anything else, or the end of input, is
// a Failure with kBadInput that quotes what was read. A stream that cannot
// be read is not at its end: its buffer throws a std::system_error with
// the system's reason, and the Failure gives that reason.

// Reads the particle count: a whole number from 0 to 2147483647.
std::int32_t ReadCount(std::istream &in);

// Reads one vessel extent, a finite double; `which` names it in a message
// ("first", "second", "third"). Zero and negative extents are accepted.
double ReadExtent(std::istream &in, const char *which);

#endif
