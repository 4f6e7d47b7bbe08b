// A single value's text, checked as the command line and the dialogue
// check it: the particle count, a vessel extent, a seed.
#ifndef PERFEKTGAS_STUDY_VALUE_TEXT_H
#define PERFEKTGAS_STUDY_VALUE_TEXT_H

#include <cstdint>
#include <string>

#include "engine/failure.h"
#include "platform/cpu_features.h"

// A token is accepted when it holds no white space, has at most
// kLongestToken characters and is all a number of the program's grammar
// (text/number.h): a whole number for the count, a decimal number for an
// extent, read correctly rounded. That is what formatted extraction with
// libstdc++ accepts and the value it gives, on every standard library.
// Anything else is a Refused failure that quotes the token (see quote.h).

// The particle count a token holds: a whole number from 0 to 2147483647.
std::int32_t CountFrom(const std::string &token);
// The vessel extent a token holds, a finite double; `which` names it in a
// message ("first", "second", "third"). Zero and negative extents are
// accepted.
double ExtentFrom(const std::string &token, const char *which);

// What a count, or the `which` extent, must be: the start of the message
// that refuses one.
std::string CountExpected();
std::string ExtentExpected(const char *which);

// A seed as --seed S takes it, decimal digits only, from 0 to 4294967295;
// anything else is a Failure with kBadInput that quotes the text and
// points to --help.
std::uint32_t SeedFrom(const std::string &text);

// Throws a Failure with kBadInput, "PERFEKTGAS_SIMD: expected ..., read
// ...", when `choice` is refused (a name of no path, or of one wider than
// the processor has: see ChooseSimd). Every call of the door (face.h) that
// runs checks the process's choice before its values, after a single seed
// (CheckedSeed, PlanStudy), so that a run asked to measure a path never
// measures another.
void CheckSimd(const SimdChoice &choice = ProcessSimd());

#endif
