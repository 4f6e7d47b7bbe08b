/*
 * Turns pointers to the members of Row and RowState into a table of columns, and derives the
 * summary's columns from that table instead of listing them again. Gather feeds runs into a group,
 * and the readers made by MadeGroupColumns take the figures out. The two share no names, only
 * positions: the n-th summarised column of RowColumns owns statistics[n], the n-th counted one
 * held[n]. Whatever walks the table must therefore count in the same way. A group needs one Gather
 * before its statistics or held counts are read, since the first one sizes both.
 */
#include "study/columns.h"

#include <algorithm>
#include <type_traits>
#include <utility>

namespace {

// Widest texts of the whole columns, characters: a seed "4294967295"; a
// count "2147483647"; strokes "-2147483648"; the runs of a group, at most
// the 1000000 of a study; the wall guard's "false".
constexpr std::size_t kSeedWidth = 10;
constexpr std::size_t kCountWidth = 10;
constexpr std::size_t kStrokesWidth = 11;
constexpr std::size_t kRunsWidth = 7;
constexpr std::size_t kGuardWidth = 5;

// The kind follows from the field's exact type, so a field that changes its type in Row or
// RowState changes its column's kind in every face.
template <class T>
constexpr ColumnKind KindOf() {
  if constexpr (std::is_same_v<T, bool>) return ColumnKind::kFlag;
  if constexpr (std::is_same_v<T, std::uint32_t>) return ColumnKind::kUint32;
  if constexpr (std::is_same_v<T, std::int32_t>) return ColumnKind::kInt32;
  if constexpr (std::is_same_v<T, double>) return ColumnKind::kReal;
}

// An int64_t holds every uint32_t and int32_t as well as a flag's 0 or 1, so nothing is lost on
// the way out and Set can restore the field.
template <class T>
ColumnValue ValueOf(T field) {
  if constexpr (std::is_same_v<T, double>) {
    return {0, field};
  } else {
    return {static_cast<std::int64_t>(field), 0};
  }
}

// A value written back to its field: a whole one exactly, as it was read
// from a field of the same type.
template <class T>
void Set(T &field, ColumnValue value) {
  if constexpr (std::is_same_v<T, double>) {
    field = value.real;
  } else if constexpr (std::is_same_v<T, bool>) {
    field = value.whole != 0;
  } else {
    field = static_cast<T>(value.whole);
  }
}

// The class and the type of a member pointer's field.
template <class>
struct MemberOf;
template <class Of, class T>
struct MemberOf<T Of::*> {
  using Class = Of;
  using Type = T;
};

// The field of a row that kMember points to: one of Row's own, or of its
// run state's (a column of the state).
template <auto kMember>
auto &Field(Row &row) {
  // The choice must be made at compile time: a pointer to a member of RowState cannot be applied
  // to a Row, so the branch not taken would not compile.
  if constexpr (std::is_same_v<typename MemberOf<decltype(kMember)>::Class, Row>) {
    return row.*kMember;
  } else {
    return row.state.*kMember;
  }
}
template <auto kMember>
const auto &Field(const Row &row) {
  if constexpr (std::is_same_v<typename MemberOf<decltype(kMember)>::Class, Row>) {
    return row.*kMember;
  } else {
    return row.state.*kMember;
  }
}

// The member is a template argument and not a captured value. The two lambdas thus capture nothing
// and convert to the plain function pointers that RowColumn holds. Whether the column belongs to
// the run state follows from the member's class.
template <auto kMember>
RowColumn Column(const char *name, std::size_t width, InGroup in_group) {
  using Member = MemberOf<decltype(kMember)>;
  return {name,
          KindOf<typename Member::Type>(),
          width,
          std::is_same_v<typename Member::Class, RowState>,
          in_group,
          [](const Row &row) { return ValueOf(Field<kMember>(row)); },
          [](Row &row, ColumnValue value) { Set(Field<kMember>(row), value); }};
}

constexpr std::size_t kReal = 0;  // a double's width, the format's

// The order here is the order shown, and also fixes each summarised column's index: pressure 0,
// temperature 1, strokes 2, t 3 and so on up to P3 at 9.
std::vector<RowColumn> MadeRowColumns() {
  return {
      Column<&Row::seed>("seed", kSeedWidth, InGroup::kVaries),
      Column<&Row::count>("count", kCountWidth, InGroup::kKey),
      Column<&Row::a>("a", kReal, InGroup::kKey),
      Column<&Row::b>("b", kReal, InGroup::kKey),
      Column<&Row::c>("c", kReal, InGroup::kKey),
      Column<&Row::pressure>("pressure", kReal, InGroup::kSummarised),
      Column<&Row::temperature>("temperature", kReal, InGroup::kSummarised),
      Column<&Row::strokes>("strokes", kStrokesWidth, InGroup::kSummarised),
      // P, T and nn are the pressure, temperature and strokes already shown.
      Column<&RowState::t>("t", kReal, InGroup::kSummarised),
      Column<&RowState::dlr>("dlr", kReal, InGroup::kSummarised),
      Column<&RowState::ri>("ri", kReal, InGroup::kSummarised),
      Column<&RowState::v>("v", kReal, InGroup::kSummarised),
      Column<&RowState::P1>("P1", kReal, InGroup::kSummarised),
      Column<&RowState::P2>("P2", kReal, InGroup::kSummarised),
      Column<&RowState::P3>("P3", kReal, InGroup::kSummarised),
      Column<&RowState::guard>("guard", kGuardWidth, InGroup::kCounted),
  };
}

}  // namespace

// Made once, on first use: a face's static may take them.
const std::vector<RowColumn> &RowColumns() {
  // The vector is not changed after it is made, so the pointers that RowColumnsShown hands out
  // stay valid until the program ends its statics.
  static const std::vector<RowColumn> columns = MadeRowColumns();
  return columns;
}

namespace {

ColumnValue Real(double value) { return {0, value}; }

// With the present table this gives 4 keys, runs, 5 figures for each of 10 summarised columns and
// 1 held count: 56 columns, of which 20 show without the state.
std::vector<GroupColumn> MadeGroupColumns() {
  std::vector<GroupColumn> columns;
  for (const RowColumn &column : RowColumns()) {
    if (column.in_group != InGroup::kKey) continue;
    // The reader is copied out, so that the stored function holds no reference to the loop's
    // column.
    const auto read = column.read;
    columns.push_back({column.name, column.kind, column.width, column.state,
                       [read](const GroupRow &group) { return read(group.key); }});
  }
  columns.push_back({"runs", ColumnKind::kInt64, kRunsWidth, false, [](const GroupRow &group) {
                       return ColumnValue{static_cast<std::int64_t>(group.runs), 0};
                     }});
  std::size_t summarised = 0;
  for (const RowColumn &column : RowColumns()) {
    if (column.in_group != InGroup::kSummarised) continue;
    const std::string prefix = std::string(column.name) + "_";
    // Taken by value below, so that each reader keeps its own index while the counter moves on.
    const std::size_t i = summarised++;
    const std::pair<const char *, double (Statistics::*)() const> figures[] = {
        {"mean", &Statistics::Mean}, {"sd", &Statistics::Deviation}, {"se", &Statistics::Error},
        {"min", &Statistics::Least}, {"max", &Statistics::Greatest},
    };
    for (const auto &[figure, of] : figures) {
      // The figures are real even for a whole column such as strokes. The capture `of = of` makes
      // a copy, as a structured binding cannot be captured by its bare name before C++20.
      columns.push_back(
          {prefix + figure, ColumnKind::kReal, kReal, column.state,
           [i, of = of](const GroupRow &group) { return Real((group.statistics[i].*of)()); }});
    }
  }
  // Counted columns have an index of their own, starting again at 0: guard is held[0].
  std::size_t counted = 0;
  for (const RowColumn &column : RowColumns()) {
    if (column.in_group != InGroup::kCounted) continue;
    const std::size_t i = counted++;
    // Of the group's runs, as many as `runs` at most.
    columns.push_back({std::string(column.name) + "_held", ColumnKind::kInt64, kRunsWidth,
                       column.state, [i](const GroupRow &group) {
                         return ColumnValue{static_cast<std::int64_t>(group.held[i]), 0};
                       }});
  }
  return columns;
}

std::size_t InGroupCount(InGroup in_group) {
  return static_cast<std::size_t>(
      std::count_if(RowColumns().begin(), RowColumns().end(),
                    [in_group](const RowColumn &column) { return column.in_group == in_group; }));
}

// The result points into `columns`, which must outlive it; both callers pass a static vector.
template <class Column>
std::vector<const Column *> Shown(const std::vector<Column> &columns, bool state) {
  std::vector<const Column *> shown;
  for (const Column &column : columns) {
    if (state || !column.state) shown.push_back(&column);
  }
  return shown;
}

}  // namespace

std::vector<const RowColumn *> RowColumnsShown(bool state) { return Shown(RowColumns(), state); }

const std::vector<GroupColumn> &GroupColumns() {
  static const std::vector<GroupColumn> columns = MadeGroupColumns();
  return columns;
}

std::vector<const GroupColumn *> GroupColumnsShown(bool state) {
  return Shown(GroupColumns(), state);
}

// Finds the index by counting the summarised columns before `name`. A name that is not among them,
// such as "seed", leaves i at their number, 10, which is past the end, so that at() throws
// std::out_of_range.
const Statistics &GroupRow::Of(const std::string &name) const {
  std::size_t i = 0;
  for (const RowColumn &column : RowColumns()) {
    if (column.in_group != InGroup::kSummarised) continue;
    if (column.name == name) break;
    ++i;
  }
  return statistics.at(i);
}

// Later rows are not compared with the group's key: the caller must pass only rows that agree in
// count, a, b and c.
void Gather(GroupRow &group, const Row &row) {
  static const std::size_t kSummarised = InGroupCount(InGroup::kSummarised);
  static const std::size_t kCounted = InGroupCount(InGroup::kCounted);
  if (group.runs == 0) {
    // The whole row is kept, seed included, but the summary's columns read only its key columns.
    group.key = row;
    group.statistics.assign(kSummarised, Statistics{});
    group.held.assign(kCounted, 0);
  }
  ++group.runs;
  std::size_t s = 0;
  std::size_t h = 0;
  for (const RowColumn &column : RowColumns()) {
    switch (column.in_group) {
      case InGroup::kSummarised: {
        const ColumnValue value = column.read(row);
        // A whole column's values are exact doubles (at most 2^31).
        group.statistics[s++].Add(
            column.kind == ColumnKind::kReal ? value.real : static_cast<double>(value.whole));
        break;
      }
      case InGroup::kCounted:
        if (column.read(row).whole != 0) ++group.held[h];
        // Moves on whether or not the flag holds, or the next counted column would add to the
        // wrong place.
        ++h;
        break;
      case InGroup::kVaries:
      case InGroup::kKey:
        break;
    }
  }
}
