// The double nearest a decimal number, decided by whole-number arithmetic,
// so that every C library's build reads the same doubles: MinGW-w64's
// strtod rounds some numbers just below a power of two up to it.
#ifndef PERFEKTGAS_TEXT_NEAREST_H
#define PERFEKTGAS_TEXT_NEAREST_H

#include <optional>
#include <string>

// Before: `text` is a decimal number as DecimalNumber (number.h) takes one,
// `guess` a double of its sign or 0 (any, the nearer the fewer steps).
// After: the double nearest the number, a tie to the even one, found from
// `guess` one double at a time by exact comparisons with the midpoints
// between doubles; empty when that is beyond the greatest double (the
// number lies at or above the midpoint between it and 2^1024).
std::optional<double> NearestDouble(const std::string &text, double guess);

#endif
