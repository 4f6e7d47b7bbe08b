#include "study/report.h"

#include <charconv>
#include <cmath>
#include <iterator>
#include <sstream>

namespace {

// A reported double, as ReportLines writes it.
std::string Formatted(double value, bool precise) {
  if (precise && std::isfinite(value)) {
    // The longest shortest form, "-2.2250738585072014e-308", has 24.
    char digits[32];
    return {digits, std::to_chars(std::begin(digits), std::end(digits), value).ptr};
  }
  std::ostringstream text;
  text << value;
  return text.str();
}

}  // namespace

std::string ReportLines(const Row &row, bool precise) {
  return "Pressure: " + Formatted(row.pressure, precise) + "\n" +
         "Temperature: " + Formatted(row.temperature, precise) + "\n" +
         "The number of strokes of the gas particles: " + std::to_string(row.strokes) + "\n";
}
