#include "study/table.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <iterator>
#include <sstream>
#include <system_error>
#include <utility>
#include <vector>

#include "engine/failure.h"
#include "text/shortest.h"

namespace {

// Widest texts of the columns, characters, beyond those of columns.h: an
// index of a particle "2147483647"; a double in six digits
// "-1.79769e+308" (a three-digit exponent where the C library writes one
// for every double, as on Windows, is no wider), and in the shortest form
// "-2.2250738585072014e-308", which no double's shortest form is longer
// than.
constexpr std::size_t kIndexWidth = 10;
constexpr std::size_t kSixDigitsWidth = 13;
constexpr std::size_t kShortestWidth = 24;

// The formats by the names --format gives them, in the order of FormatNames.
const std::pair<const char *, Format> kFormats[] = {
    {"table", Format::kTable},
    {"csv", Format::kCsv},
    {"json", Format::kJson},
};

// Blanks between two columns of a table.
constexpr char kGap[] = "  ";

}  // namespace

std::optional<Format> FormatNamed(const std::string &name) {
  for (const auto &[named, format] : kFormats) {
    if (name == named) return format;
  }
  return std::nullopt;
}

std::string FormatNames() {
  std::string names;
  const std::size_t last = std::size(kFormats) - 1;
  for (std::size_t i = 0; i <= last; ++i) {
    names += i == 0 ? "" : i == last ? " or " : ", ";
    names += kFormats[i].first;
  }
  return names;
}

Table::Table(Format format, bool precise, bool summary, bool state)
    : format_(format),
      precise_(precise),
      summary_(summary),
      row_columns_(RowColumnsShown(state)),
      group_columns_(GroupColumnsShown(state)) {}

std::string Table::Number(double value) const {
  if (std::isnan(value)) return format_ == Format::kJson ? "null" : "nan";
  if (std::isinf(value)) return format_ == Format::kJson ? "null" : value > 0 ? "inf" : "-inf";
  if (format_ != Format::kTable || precise_) return ShortestForm(value);
  std::ostringstream text;
  text << value;
  return text.str();
}

std::string Table::Joined(const std::vector<Cell> &cells) const {
  std::string line;
  if (format_ == Format::kJson) line += '{';
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const Cell &cell = cells[i];
    if (i > 0) line += format_ == Format::kTable ? kGap : ",";
    switch (format_) {
      case Format::kTable: {
        const std::size_t width = std::max(cell.width, cell.name.size());
        line.append(width > cell.text.size() ? width - cell.text.size() : 0, ' ');
        line += cell.text;
        break;
      }
      case Format::kCsv:
        line += cell.text;
        break;
      case Format::kJson:
        line += '"' + cell.name + "\":" + cell.text;
        break;
    }
  }
  if (format_ == Format::kJson) line += '}';
  return line + '\n';
}

std::string Table::Text(ColumnKind kind, ColumnValue value) const {
  switch (kind) {
    case ColumnKind::kReal:
      return Number(value.real);
    case ColumnKind::kFlag:
      // A JSON boolean, and the same words in a table and in CSV.
      return value.whole != 0 ? "true" : "false";
    case ColumnKind::kUint32:
    case ColumnKind::kInt32:
    case ColumnKind::kInt64:
      break;
  }
  return std::to_string(value.whole);
}

std::size_t Table::Width(ColumnKind kind, std::size_t width) const {
  return kind == ColumnKind::kReal ? RealWidth() : width;
}

std::vector<Table::Cell> Table::Cells(std::uint64_t index, const fast::Particle &particle) const {
  const std::size_t real = RealWidth();
  std::vector<Cell> cells = {{"index", std::to_string(index), kIndexWidth}};
  const std::pair<const char *, const Vektor *> vectors[] = {
      {"r1", &particle.r1}, {"v1", &particle.v1}, {"v2", &particle.v2}, {"r2", &particle.r2}};
  for (const auto &[name, u] : vectors) {
    const std::string prefix = std::string(name) + "_";
    cells.push_back({prefix + "x", Number(u->x), real});
    cells.push_back({prefix + "y", Number(u->y), real});
    cells.push_back({prefix + "z", Number(u->z), real});
  }
  return cells;
}

std::size_t Table::RealWidth() const {
  return format_ == Format::kTable && !precise_ ? kSixDigitsWidth : kShortestWidth;
}

std::string Table::Header() const {
  if (format_ == Format::kJson) return "";
  // The names, aligned as the values are below them.
  std::vector<Cell> cells;
  const auto named = [&](const auto &columns) {
    for (const auto *column : columns) {
      cells.push_back({column->name, column->name, Width(column->kind, column->width)});
    }
  };
  if (summary_) {
    named(group_columns_);
  } else {
    named(row_columns_);
  }
  return Joined(cells);
}

template <class Columns, class Record>
std::string Table::Joined(const Columns &columns, const Record &record) const {
  std::vector<Cell> cells;
  cells.reserve(columns.size());
  for (const auto *column : columns) {
    cells.push_back({column->name, Text(column->kind, column->read(record)),
                     Width(column->kind, column->width)});
  }
  return Joined(cells);
}

std::string Table::Line(const Row &row) const { return Joined(row_columns_, row); }

std::string Table::Line(const GroupRow &group) const { return Joined(group_columns_, group); }

std::string Table::ParticleHeader() const {
  if (format_ == Format::kJson) return "";
  std::vector<Cell> cells = Cells(0, fast::Particle{});
  for (Cell &cell : cells) cell.text = cell.name;
  return Joined(cells);
}

std::string Table::Line(std::uint64_t index, const fast::Particle &particle) const {
  return Joined(Cells(index, particle));
}
