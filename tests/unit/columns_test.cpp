// The one schema of a row's and a group's columns: each column reads its
// field and writes it back to the bit, the state's only where it is shown,
// and a group gathers its runs' columns by what each is to the summary.
#include "study/columns.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "support/same_bits.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

template <class Columns>
std::vector<std::string> NamesOf(const Columns &columns) {
  std::vector<std::string> names;
  names.reserve(columns.size());
  for (const auto *column : columns) names.emplace_back(column->name);
  return names;
}

// A row whose every field differs from its start value, at the edges of
// its type: -0, a NaN with a payload and its sign, the widest whole values.
Row EdgeRow() {
  Row row{4294967295u, 2147483647, -0.0, kInf, 5e-324, 0, 1e300, -2147483647 - 1};
  const std::uint64_t nan_bits = 0xFFF4000000000001ull;
  std::memcpy(&row.pressure, &nan_bits, sizeof row.pressure);
  row.state = {0.1, -0.0, -kInf, 3, 4, 5, 6, 7, 8, 9, true};
  return row;
}

TEST(Columns, TheStateFollowsTheReportOnlyWhereItIsShown) {
  const std::vector<std::string> report = {"seed", "count",    "a",           "b",
                                           "c",    "pressure", "temperature", "strokes"};
  std::vector<std::string> state = report;
  state.insert(state.end(), {"t", "dlr", "ri", "v", "P1", "P2", "P3", "guard"});
  EXPECT_EQ(NamesOf(RowColumnsShown(false)), report);
  EXPECT_EQ(NamesOf(RowColumnsShown(true)), state);
  EXPECT_EQ(RowColumns().size(), state.size());
  const auto group = NamesOf(GroupColumnsShown(false));
  EXPECT_EQ(group.size(), 5u + 3 * 5);
  EXPECT_EQ(NamesOf(GroupColumnsShown(true)).back(), "guard_held");
}

// Whatever the face holds a column in (a numpy array of its kind), a row
// read column by column and written back is the very row: what a study's
// rows are in Python and back through its summary and picture.
TEST(Columns, EachColumnWritesBackWhatItReadsToTheBit) {
  const Row row = EdgeRow();
  Row back;
  back.seed = 0;
  for (const RowColumn &column : RowColumns()) column.write(back, column.read(row));
  EXPECT_EQ(back.seed, row.seed);
  EXPECT_EQ(back.count, row.count);
  EXPECT_EQ(back.strokes, row.strokes);
  for (const auto &[got, expected] : {std::pair{back.a, row.a},
                                      {back.b, row.b},
                                      {back.c, row.c},
                                      {back.pressure, row.pressure},
                                      {back.temperature, row.temperature},
                                      {back.state.t, row.state.t},
                                      {back.state.dlr, row.state.dlr},
                                      {back.state.ri, row.state.ri},
                                      {back.state.v, row.state.v},
                                      {back.state.P1, row.state.P1},
                                      {back.state.P2, row.state.P2},
                                      {back.state.P3, row.state.P3}}) {
    EXPECT_SAME(got, expected);
  }
  EXPECT_TRUE(back.state.guard);
  // P, T and nn are no columns of their own: the report's.
  EXPECT_EQ(back.state.nn, 0);
}

// Kinds as the faces' types: a whole column's values never pass through a
// double's rounding, a flag is 0 or 1.
TEST(Columns, AWholeValueIsReadWhole) {
  const Row row = EdgeRow();
  const struct {
    const char *name;
    ColumnKind kind;
    std::int64_t whole;
  } kCases[] = {
      {"seed", ColumnKind::kUint32, 4294967295},
      {"count", ColumnKind::kInt32, 2147483647},
      {"strokes", ColumnKind::kInt32, -2147483648LL},
      {"guard", ColumnKind::kFlag, 1},
  };
  for (const auto &c : kCases) {
    const RowColumn *found = nullptr;
    for (const RowColumn &column : RowColumns()) {
      if (std::string(column.name) == c.name) found = &column;
    }
    ASSERT_NE(found, nullptr) << c.name;
    EXPECT_EQ(found->kind, c.kind) << c.name;
    EXPECT_EQ(found->read(row).whole, c.whole) << c.name;
  }
}

// A group takes its key from its first run, gathers each summarised
// column of every run (strokes as exact doubles), and counts the runs
// whose guard held; the seed, which varies, is in none of its columns.
TEST(Columns, AGroupGathersItsRunsByWhatEachColumnIsToTheSummary) {
  GroupRow group;
  Row first{1, 10, 1, 2, 3, 4, 5, -2147483647 - 1};
  first.state.guard = true;
  first.state.P1 = -0.0;
  Row second{2, 10, 1, 2, 3, 6, 5, 2147483647};
  second.state.P1 = -0.0;
  Gather(group, first);
  Gather(group, second);
  EXPECT_EQ(group.runs, 2u);
  EXPECT_EQ(group.key.count, 10);
  EXPECT_EQ(group.key.seed, 1u);
  EXPECT_SAME(group.Of("pressure").Mean(), 5.0);
  EXPECT_SAME(group.Of("strokes").Least(), -2147483648.0);
  EXPECT_SAME(group.Of("strokes").Greatest(), 2147483647.0);
  EXPECT_SAME(group.Of("strokes").Mean(), -0.5);
  EXPECT_SAME(group.Of("P1").Least(), -0.0);
  ASSERT_EQ(group.held.size(), 1u);
  EXPECT_EQ(group.held[0], 1u);
  std::vector<std::string> keys;
  for (const GroupColumn *column : GroupColumnsShown(true)) {
    if (column->name.find('_') == std::string::npos) keys.push_back(column->name);
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"count", "a", "b", "c", "runs"}));
  EXPECT_THROW((void)group.Of("seed"), std::out_of_range);
}

}  // namespace
