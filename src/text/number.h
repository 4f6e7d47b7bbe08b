// Numbers read from text by the program's own grammar, the same on every
// standard library: the count, the extents, the values of a study's lists.
#ifndef PERFEKTGAS_TEXT_NUMBER_H
#define PERFEKTGAS_TEXT_NUMBER_H

#include <cstdint>
#include <optional>
#include <string>

// A whole number: an optional sign, "+" or "-", then one or more decimal
// digits, and nothing else ("007", "+5", "-0"). Its value when that lies
// from `least` to `most`, whatever the count of leading zeros; empty for
// any other text or a value out of that range.
std::optional<std::int64_t> WholeNumber(const std::string &text, std::int64_t least,
                                        std::int64_t most);

// A decimal number: an optional sign, then digits with at most one point
// among or around them, at least one digit ("1", "1.", ".5", "+0.25"),
// then optionally an exponent, "e" or "E" with an optional sign and one or
// more digits ("1e5", "2.5E-3"); nothing else (no blanks, no hexadecimal,
// no "inf" or "nan"). The double nearest its value (nearest.h), a tie to
// the even one,
// when that is finite: empty for any other text and for a value beyond the
// greatest double by half an ulp or more. A value below the least
// subnormal reads as the nearest double all the same, 0 or 5e-324.
std::optional<double> DecimalNumber(const std::string &text);

// The double nearest 10^exponent, as DecimalNumber reads "1e<exponent>":
// 0 below half the least subnormal, an infinity from 10^309 on. The C
// libraries' pow(10, exponent) is not always that double, and not the same
// in every library.
double NearestPowerOfTen(int exponent);

#endif
