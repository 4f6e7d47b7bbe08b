// How a study writes its runs and its summary: an aligned table, CSV or
// JSON Lines, one line per run or per group, each written whole. Its rows
// (Row, GroupRow) and formats are the door's (face_types.h).
#ifndef PERFEKTGAS_STUDY_TABLE_H
#define PERFEKTGAS_STUDY_TABLE_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fast/run_state.h"
#include "study/columns.h"

// How the doubles are shown: in a table, six significant digits as the
// report shows them, or with `precise` the shortest form that reads back
// to the same double; in CSV and JSON always the shortest form. A NaN is
// "nan" whatever its sign, an infinity "inf" or "-inf", and both are null
// in JSON. A table's columns have fixed widths, wide enough for any value
// of theirs, so that each line can be written as its run ends.
class Table {
 public:
  // The columns of a row or with `summary` of a group (columns.h); with
  // `state`, the run state's too.
  Table(Format format, bool precise, bool summary, bool state = false);

  // The header line, with its line break; empty for JSON Lines.
  [[nodiscard]] std::string Header() const;
  // A line with its line break.
  [[nodiscard]] std::string Line(const Row &row) const;
  [[nodiscard]] std::string Line(const GroupRow &group) const;

  // A gas's particles, a line each: the index, then r1, v1, v2 and r2,
  // each by its components (r1_x, r1_y, r1_z, v1_x, ...).
  [[nodiscard]] std::string ParticleHeader() const;
  [[nodiscard]] std::string Line(std::uint64_t index, const fast::Particle &particle) const;

 private:
  struct Cell {
    std::string name;
    std::string text;
    std::size_t width;  // of the widest text the column can have
  };
  [[nodiscard]] std::string Text(ColumnKind kind, ColumnValue value) const;
  [[nodiscard]] std::size_t Width(ColumnKind kind, std::size_t width) const;
  [[nodiscard]] std::vector<Cell> Cells(std::uint64_t index, const fast::Particle &particle) const;
  [[nodiscard]] std::string Joined(const std::vector<Cell> &cells) const;
  // The line of `record` in `columns` (a row's, or a group's).
  template <class Columns, class Record>
  [[nodiscard]] std::string Joined(const Columns &columns, const Record &record) const;
  [[nodiscard]] std::string Number(double value) const;
  [[nodiscard]] std::size_t RealWidth() const;

  Format format_;
  bool precise_;
  bool summary_;
  std::vector<const RowColumn *> row_columns_;
  std::vector<const GroupColumn *> group_columns_;
};

#endif
