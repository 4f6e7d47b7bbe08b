/*
 * Writes a finished row as the printed report, and scales its extents into the bounds the wall
 * guard uses.
 */
#include <cmath>
#include <sstream>

#include "rules/rules.h"
#include "study/face.h"
#include "text/shortest.h"

namespace {

// A reported double, as ReportLines writes it.
std::string Formatted(double value, bool precise) {
  if (precise && std::isfinite(value)) return ShortestForm(value);
  std::ostringstream text;
  // A fresh stream keeps six significant digits, so 1234567.0 comes out as 1.23457e+06.
  text << value;
  return text.str();
}

}  // namespace

std::string ReportLines(const Row &row, bool precise) {
  return "Pressure: " + Formatted(row.pressure, precise) + "\n" +
         "Temperature: " + Formatted(row.temperature, precise) + "\n" +
         "The number of strokes of the gas particles: " + std::to_string(row.strokes) + "\n";
}

std::array<double, 3> WallGuardBounds(const Row &row) {
  return {row.a * kWallGuard, row.b * kWallGuard, row.c * kWallGuard};
}
