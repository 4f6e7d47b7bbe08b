/*
 * Turns a run, a group of runs or a particle into one line of text in the chosen format. Each Line
 * overload has a Cells overload build the columns as name, text and width, and Joined then lays
 * those cells out. The header methods pass default records through the same Cells, so header and
 * lines agree on columns and order. The object's settings are fixed at construction and these
 * methods are const, so a line depends only on its record and the settings.
 */
#include "study/table.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <sstream>
#include <system_error>
#include <utility>
#include <vector>

#include "engine/failure.h"
#include "text/shortest.h"

namespace {

// Widest texts of the columns, characters: a seed "4294967295"; a count
// "2147483647"; strokes "-2147483648"; the runs of a group, at most the
// 1000000 of a study; a double in six digits "-1.79769e+308" (a three-digit
// exponent where the C library writes one for every double, as on Windows,
// is no wider), and in the shortest form "-2.2250738585072014e-308", which
// no double's shortest form is longer than.
constexpr std::size_t kSeedWidth = 10;
constexpr std::size_t kCountWidth = 10;
constexpr std::size_t kStrokesWidth = 11;
constexpr std::size_t kRunsWidth = 7;
constexpr std::size_t kSixDigitsWidth = 13;
constexpr std::size_t kShortestWidth = 24;
// The wall guard's "false".
constexpr std::size_t kGuardWidth = 5;

// Blanks between two columns of a table.
constexpr char kGap[] = "  ";

}  // namespace

Table::Table(Format format, bool precise, bool summary, bool state)
    : format_(format), precise_(precise), summary_(summary), state_(state) {}

// JSON has no token for NaN or an infinity, hence null there. NaN is tested first so that its sign
// never reaches the text.
std::string Table::Number(double value) const {
  if (std::isnan(value)) return format_ == Format::kJson ? "null" : "nan";
  if (std::isinf(value)) return format_ == Format::kJson ? "null" : value > 0 ? "inf" : "-inf";
  if (format_ != Format::kTable || precise_) return ShortestForm(value);
  // A fresh stream has the default precision of six significant digits, so 1234567 comes out as
  // 1.23457e+06.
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
        // A name can be wider than its values: "guard_held" has 10 characters against a width of
        // 7, so the column takes 10. Taking the larger here, for header and values alike, keeps
        // them aligned.
        const std::size_t width = std::max(cell.width, cell.name.size());
        // Blanks go before the text, so columns align right: "seed" in a width of 10 gets 6. The
        // comparison matters because the sizes are unsigned, and a text longer than its column
        // would otherwise wrap to a huge count.
        line.append(width > cell.text.size() ? width - cell.text.size() : 0, ' ');
        line += cell.text;
        break;
      }
      case Format::kCsv:
        line += cell.text;
        break;
      case Format::kJson:
        // Nothing is escaped or quoted here, so a cell's text must already be a valid JSON value:
        // a number, true, false or null.
        line += '"' + cell.name + "\":" + cell.text;
        break;
    }
  }
  if (format_ == Format::kJson) line += '}';
  return line + '\n';
}

std::vector<Table::Cell> Table::Cells(const Row &row) const {
  const std::size_t real = RealWidth();
  std::vector<Cell> cells = {
      {"seed", std::to_string(row.seed), kSeedWidth},
      {"count", std::to_string(row.count), kCountWidth},
      {"a", Number(row.a), real},
      {"b", Number(row.b), real},
      {"c", Number(row.c), real},
      {"pressure", Number(row.pressure), real},
      {"temperature", Number(row.temperature), real},
      {"strokes", std::to_string(row.strokes), kStrokesWidth},
  };
  // State columns come only after the basic ones, so turning them on leaves the earlier columns
  // where they were.
  if (!state_) return cells;
  // P, T and nn are the pressure, temperature and strokes already shown.
  const RowState &state = row.state;
  const std::pair<const char *, double> doubles[] = {
      {"t", state.t},   {"dlr", state.dlr}, {"ri", state.ri}, {"v", state.v},
      {"P1", state.P1}, {"P2", state.P2},   {"P3", state.P3},
  };
  for (const auto &[name, value] : doubles) cells.push_back({name, Number(value), real});
  // A JSON boolean, and the same words in a table and in CSV.
  cells.push_back({"guard", state.guard ? "true" : "false", kGuardWidth});
  return cells;
}

std::vector<Table::Cell> Table::Cells(const GroupRow &group) const {
  const std::size_t real = RealWidth();
  std::vector<Cell> cells = {
      {"count", std::to_string(group.count), kCountWidth},
      {"a", Number(group.a), real},
      {"b", Number(group.b), real},
      {"c", Number(group.c), real},
      {"runs", std::to_string(group.pressure.Count()), kRunsWidth},
  };
  // Pointers into `group`, used only within this call, so no statistics are copied.
  std::vector<std::pair<const char *, const Statistics *>> quantities = {
      {"pressure", &group.pressure},
      {"temperature", &group.temperature},
      {"strokes", &group.strokes},
  };
  // Added before the loop so that these quantities get the same five columns as the first three: 5
  // + 3 * 5 = 20 columns without the state, 5 + 10 * 5 + 1 = 56 with it.
  if (state_) {
    quantities.insert(quantities.end(), {{"t", &group.t},
                                         {"dlr", &group.dlr},
                                         {"ri", &group.ri},
                                         {"v", &group.v},
                                         {"P1", &group.P1},
                                         {"P2", &group.P2},
                                         {"P3", &group.P3}});
  }
  for (const auto &[name, statistics] : quantities) {
    const std::string prefix = std::string(name) + "_";
    cells.push_back({prefix + "mean", Number(statistics->Mean()), real});
    cells.push_back({prefix + "sd", Number(statistics->Deviation()), real});
    cells.push_back({prefix + "se", Number(statistics->Error()), real});
    cells.push_back({prefix + "min", Number(statistics->Least()), real});
    cells.push_back({prefix + "max", Number(statistics->Greatest()), real});
  }
  // Of the group's runs, as many as `runs` at most.
  if (state_) cells.push_back({"guard_held", std::to_string(group.guard_held), kRunsWidth});
  return cells;
}

std::vector<Table::Cell> Table::Cells(std::uint64_t index, const fast::Particle &particle) const {
  const std::size_t real = RealWidth();
  std::vector<Cell> cells = {{"index", std::to_string(index), kCountWidth}};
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
  // Only a table pads, so the width returned for CSV and JSON has no effect on their lines.
  return format_ == Format::kTable && !precise_ ? kSixDigitsWidth : kShortestWidth;
}

std::string Table::Header() const {
  // Each JSON line carries its own names, so there is no header to write.
  if (format_ == Format::kJson) return "";
  // The names, aligned as the values are below them.
  std::vector<Cell> cells = summary_ ? Cells(GroupRow{}) : Cells(Row{});
  for (Cell &cell : cells) cell.text = cell.name;
  return Joined(cells);
}

std::string Table::Line(const Row &row) const { return Joined(Cells(row)); }

std::string Table::Line(const GroupRow &group) const { return Joined(Cells(group)); }

std::string Table::ParticleHeader() const {
  if (format_ == Format::kJson) return "";
  std::vector<Cell> cells = Cells(0, fast::Particle{});
  for (Cell &cell : cells) cell.text = cell.name;
  return Joined(cells);
}

std::string Table::Line(std::uint64_t index, const fast::Particle &particle) const {
  return Joined(Cells(index, particle));
}
