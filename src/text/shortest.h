// Doubles written as text: the shortest form that reads back as the very
// same double, and forms with a given number of decimals, the same
// characters from every standard library.
#ifndef PERFEKTGAS_TEXT_SHORTEST_H
#define PERFEKTGAS_TEXT_SHORTEST_H

#include <string>

// The characters std::to_chars(first, last, value) writes: the fewest
// significant digits that read back as `value` (of those, the nearest to
// it, a tie to the even digit), in fixed form ("0.001", "123.5") or, where
// that is shorter, scientific form ("1e+23", "5e-324"), fixed on a tie in
// length; "-0" for minus zero, and "inf", "-inf", "nan", "-nan". Where the
// standard library has std::to_chars for doubles, it writes them;
// elsewhere (libc++ before 14) ShortestFormOwn does, the last 32
// texts it found on each thread kept and given again for their doubles.
std::string ShortestForm(double value);

// Before: `decimals` from 0 to 100. The characters of printf's "%.*f" and
// "%.*e" with `decimals` digits after the point ("12.50", "1.25e+01"), as
// std::to_chars with chars_format::fixed and ::scientific writes them.
std::string FixedForm(double value, int decimals);
std::string ScientificForm(double value, int decimals);

// ShortestForm's characters found without std::to_chars, for the standard
// libraries that lack it: the shortest digits found in whole numbers of
// up to some 1140 bits, one digit at a time, as the exact value's own
// digits until they, or they one unit higher, lie within the interval of
// the reals that read back as `value`; then laid out as std::to_chars lays
// them out.
std::string ShortestFormOwn(double value);

#endif
