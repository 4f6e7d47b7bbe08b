// The report of a single run: the three lines the program prints.
#ifndef PERFEKTGAS_STUDY_REPORT_H
#define PERFEKTGAS_STUDY_REPORT_H

#include <array>
#include <string>

#include "study/table.h"

// "Pressure: P", "Temperature: T" and "The number of strokes of the gas
// particles: N", each with its line break. The doubles in six significant
// digits as the default output writes them, or, when `precise`, in the
// shortest form that reads back to the very same double; a NaN or an
// infinity as the default output writes it on this platform, precise or
// not: there are no digits to it.
std::string ReportLines(const Row &row, bool precise);

// What the wall guard held the run state's ri against: each extent of
// `row` (a, b, c) times the guard's fraction, as the model forms them.
// The guard held when ri lay below all three.
std::array<double, 3> WallGuardBounds(const Row &row);

#endif
