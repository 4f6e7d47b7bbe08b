// The columns of a study's rows and of its summary's groups (Row and
// GroupRow, face_types.h): one schema,
// each column's name, kind, widest text and how it is read from a row (and
// written to one), which the table, CSV and JSON Lines, the summary, the
// Python module's arrays and a cluster's merging all take. Part of the
// door: like face.h it includes nothing else of the program's. A column added
// here, and to Row where its value is made, is in every one of them.
#ifndef PERFEKTGAS_STUDY_COLUMNS_H
#define PERFEKTGAS_STUDY_COLUMNS_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "study/face_types.h"

// What a column holds, which fixes its type in every face (a numpy dtype
// in Python) and its text: a whole number as its digits, a double as the
// format shows doubles, a flag as "true" or "false".
enum class ColumnKind {
  kUint32,
  kInt32,
  kInt64,
  kReal,
  kFlag,
};

// A value of a column: `whole` for the whole kinds (a flag 0 or 1), `real`
// for kReal; the other one 0.
struct ColumnValue {
  std::int64_t whole = 0;
  double real = 0;
};

// What a row's column is to the summary of a group of runs that differ
// only in the seed.
enum class InGroup {
  kVaries,      // the seed: not in the summary
  kKey,         // the same in each run of the group: the group's own
  kSummarised,  // gathered: its mean, sd, se, min and max
  kCounted,     // a flag: the group's runs where it holds
};

// One column of a study's rows.
struct RowColumn {
  const char *name;
  ColumnKind kind;
  // Characters of the widest text of a whole number or a flag; a double's
  // depends on the format (Table).
  std::size_t width;
  bool state;  // shown only where the run state is asked for
  InGroup in_group;
  ColumnValue (*read)(const Row &row);
  void (*write)(Row &row, ColumnValue value);  // the inverse of read
};

// Every column of a row, in the order every face shows them: seed, count,
// a, b, c, pressure, temperature, strokes, then the run state's t, dlr,
// ri, v, P1, P2, P3 and guard (its P, T and nn are the report's).
const std::vector<RowColumn> &RowColumns();
// Those shown without the state, or with it.
std::vector<const RowColumn *> RowColumnsShown(bool state);

// A summary's column: the key columns, runs, each summarised column's
// figures (pressure_mean, pressure_sd, pressure_se, pressure_min,
// pressure_max, ...) and each counted column's runs (guard_held).
struct GroupColumn {
  std::string name;
  ColumnKind kind;
  std::size_t width;  // as RowColumn's
  bool state;
  std::function<ColumnValue(const GroupRow &)> read;
};

// Every column of a group, in the order every face shows them.
const std::vector<GroupColumn> &GroupColumns();
std::vector<const GroupColumn *> GroupColumnsShown(bool state);

// Adds `row` to `group`: its first run where group.runs is 0, which takes
// the row's key columns.
void Gather(GroupRow &group, const Row &row);

#endif
