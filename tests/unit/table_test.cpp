// The lines of a study's table, CSV and JSON Lines: the forms of the
// numbers, of NaN and infinity, and columns that line up whatever the values.
#include "study/table.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace {

// Checks the text that Table makes of single runs, of groups filled by Gather, and of particles.
// The constructor takes the format, then flags for precise numbers, for a summary and, last and
// optional, for the state's columns. CSV and JSON Lines are compared character by character. The
// aligned table is checked mostly through Ends, which turns a line into the positions where its
// columns end, so that a row and its header can be compared whatever their texts.
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

// The fields follow the CSV header's order, seed to strokes. The doubles take different shortest
// forms: 0.1, a whole number without a point, sixteen digits for 1/3, and an exponent for 1e-7.
const Row kRow{7, 10, 0.1, -2, 0, 1.0 / 3, 1e-7, -5};
// A NaN of either sign, as processors give them, and an infinity.
const Row kNotFinite{1, 0, 1, 1, 1, -kNan, -kInf, 0};

TEST(Table, CsvHasAHeaderAndTheShortestForms) {
  const Table csv(Format::kCsv, false, false);
  EXPECT_EQ(csv.Header(), "seed,count,a,b,c,pressure,temperature,strokes\n");
  EXPECT_EQ(csv.Line(kRow), "7,10,0.1,-2,0,0.3333333333333333,1e-07,-5\n");
  EXPECT_EQ(csv.Line(kNotFinite), "1,0,1,1,1,nan,-inf,0\n");
  EXPECT_EQ(Table(Format::kCsv, false, false).Line(Row{1, 1, kNan, 1, 1, kInf, 1, 1}),
            "1,1,nan,1,1,inf,1,1\n");
}

TEST(Table, JsonLinesHaveOneObjectPerRunAndNullForNotFinite) {
  // Precise is set here and not in the CSV test, yet 1/3 has the same sixteen digits in both: the
  // flag makes a difference in the aligned table alone.
  const Table json(Format::kJson, true, false);
  EXPECT_EQ(json.Header(), "");
  EXPECT_EQ(json.Line(kRow),
            "{\"seed\":7,\"count\":10,\"a\":0.1,\"b\":-2,\"c\":0,\"pressure\":0.3333333333333333,"
            "\"temperature\":1e-07,\"strokes\":-5}\n");
  EXPECT_EQ(json.Line(kNotFinite),
            "{\"seed\":1,\"count\":0,\"a\":1,\"b\":1,\"c\":1,\"pressure\":null,"
            "\"temperature\":null,\"strokes\":0}\n");
}

TEST(Table, ATableShowsSixDigitsOrWithPreciseTheShortestForm) {
  const std::string six = Table(Format::kTable, false, false).Line(kRow);
  const std::string precise = Table(Format::kTable, true, false).Line(kRow);
  // The spaces on both sides make the search match a whole cell: without the trailing ones,
  // 0.333333 would also be found inside 0.3333333333333333.
  EXPECT_NE(six.find("  0.333333  "), std::string::npos) << six;
  EXPECT_NE(precise.find("  0.3333333333333333  "), std::string::npos) << precise;
  const std::string not_finite = Table(Format::kTable, false, false).Line(kNotFinite);
  EXPECT_NE(not_finite.find("  nan  "), std::string::npos) << not_finite;
  EXPECT_NE(not_finite.find("  -inf  "), std::string::npos) << not_finite;
}

// Where each column ends: after its text, at the next gap or the line's end.
std::vector<std::size_t> Ends(const std::string &line) {
  std::vector<std::size_t> ends;
  // Stopping one short of the size keeps line[i + 1] inside the string and gives an empty line no
  // ends.
  for (std::size_t i = 0; i + 1 < line.size(); ++i) {
    // For " ab  c\n" this gives 2 and 5. Cells aligned on the right share their ends whatever
    // their widths, but a space inside a cell would count as one more column.
    if (line[i] != ' ' && (line[i + 1] == ' ' || line[i + 1] == '\n')) ends.push_back(i);
  }
  return ends;
}

TEST(Table, ColumnsLineUpUnderTheHeaderForTheWidestValues) {
  constexpr double kMost = std::numeric_limits<double>::max();
  constexpr double kLongest = -2.2250738585072014e-308;  // 24 characters in shortest form
  // In six digits, -kMost is -1.79769e+308 and c is -1.23456e-100, both 13 characters long; the
  // seed and the count take 10 digits each, and the least strokes 11 characters.
  const Row widest_six{4294967295u,   2147483647, -kMost, -kMost,
                       -1.23456e-100, -kMost,     -kMost, std::numeric_limits<std::int32_t>::min()};
  const Row widest{4294967295u, 2147483647, kLongest, kLongest, kLongest, kLongest, kLongest, -1};
  const Row narrow{0, 0, 0, 0, 0, kNan, kInf, 0};
  for (const bool precise : {false, true}) {
    const Table table(Format::kTable, precise, false);
    const std::string header = table.Header();
    // The seed's column is 10 wide, enough for 4294967295; the count's is a gap of 2 and 10 more,
    // so its name ends at the 22nd character.
    EXPECT_EQ(header.substr(0, 30), "      seed       count        ");
    for (const Row &row : {widest_six, widest, narrow}) {
      const std::string line = table.Line(row);
      EXPECT_EQ(line.size(), header.size()) << line << header;
      EXPECT_EQ(Ends(line), Ends(header)) << line << header;
      // Two neighbouring cells run together would leave fewer than eight ends.
      EXPECT_EQ(Ends(line).size(), 8u) << line;
    }
  }
}

TEST(Table, ASummaryRowHasTheGroupAndFiveStatisticsPerQuantity) {
  GroupRow group;
  Gather(group, Row{1, 10, 1, 2, 3, 1.0, 2.0, 4});
  // One NaN temperature turns that quantity's five statistics into NaN and leaves those of the
  // pressure and the strokes as they are.
  Gather(group, Row{2, 10, 1, 2, 3, 3.0, kNan, 4});
  const Table csv(Format::kCsv, false, true);
  EXPECT_EQ(csv.Header(),
            "count,a,b,c,runs,pressure_mean,pressure_sd,pressure_se,pressure_min,pressure_max,"
            "temperature_mean,temperature_sd,temperature_se,temperature_min,temperature_max,"
            "strokes_mean,strokes_sd,strokes_se,strokes_min,strokes_max\n");
  // The deviation of {1, 3} is sqrt(2), its error sqrt(2)/sqrt(2) = 1.
  EXPECT_EQ(csv.Line(group),
            "10,1,2,3,2,2,1.4142135623730951,1,1,3,nan,nan,nan,nan,nan,4,0,0,4,4\n");
  const Table table(Format::kTable, true, true);
  EXPECT_EQ(Ends(table.Line(group)), Ends(table.Header()));
  // Five columns for the group, count to runs, and five for each of three quantities.
  EXPECT_EQ(Ends(table.Header()).size(), 20u);
}

// With the state, its columns follow the report's in every format: the
// doubles as the report's are shown, the guard as a word (a JSON boolean).
TEST(Table, TheStateAddsItsColumnsInEveryFormat) {
  Row row = kRow;
  // 99, 98 and 97 stand in fields that get no column: the expected lines go from P3 straight to
  // the guard.
  row.state = {0.04, 1, 0.5, 1.0 / 3, 0, -kInf, kNan, 99, 98, 97, true};
  Row failed = row;
  failed.state.guard = false;
  const Table csv(Format::kCsv, false, false, true);
  EXPECT_EQ(csv.Header(),
            "seed,count,a,b,c,pressure,temperature,strokes,t,dlr,ri,v,P1,P2,P3,guard\n");
  EXPECT_EQ(csv.Line(row),
            "7,10,0.1,-2,0,0.3333333333333333,1e-07,-5,0.04,1,0.5,0.3333333333333333,0,-inf,nan,"
            "true\n");
  EXPECT_EQ(csv.Line(failed).substr(csv.Line(failed).rfind(',')), ",false\n");
  EXPECT_EQ(Table(Format::kJson, false, false, true).Line(failed),
            "{\"seed\":7,\"count\":10,\"a\":0.1,\"b\":-2,\"c\":0,\"pressure\":0.3333333333333333,"
            "\"temperature\":1e-07,\"strokes\":-5,\"t\":0.04,\"dlr\":1,\"ri\":0.5,"
            "\"v\":0.3333333333333333,\"P1\":0,\"P2\":null,\"P3\":null,\"guard\":false}\n");
  for (const bool precise : {false, true}) {
    const Table table(Format::kTable, precise, false, true);
    const std::string header = table.Header();
    for (const Row &x : {row, failed}) {
      EXPECT_EQ(Ends(table.Line(x)), Ends(header)) << table.Line(x) << header;
    }
    EXPECT_EQ(Ends(header).size(), 16u);
    EXPECT_NE(table.Line(row).find(precise ? "  0.3333333333333333  " : "  0.333333  "),
              std::string::npos);
  }
  // Without it, the columns of before.
  EXPECT_EQ(Table(Format::kCsv, false, false).Line(row),
            "7,10,0.1,-2,0,0.3333333333333333,1e-07,-5\n");
}

// A summary with the state: the five statistics of each of its doubles,
// and the runs whose guard held.
TEST(Table, ASummaryWithTheStateGathersItsDoublesAndCountsTheGuard) {
  GroupRow group;
  for (const double x : {1.0, 3.0}) {
    Row row{1, 10, 0, 0, 0, x, x, static_cast<std::int32_t>(x)};
    // Every double is x, so each quantity has the statistics of {1, 3}: mean 2, deviation sqrt(2),
    // error 1. The guard holds for x = 1 alone, which makes the last column 1 of 2 runs.
    row.state = {x, x, x, x, x, x, x, 0, 0, 0, x == 1};
    Gather(group, row);
  }
  const Table csv(Format::kCsv, false, true, true);
  std::string header = "count,a,b,c,runs";
  std::string line = "10,0,0,0,2";
  for (const char *name :
       {"pressure", "temperature", "strokes", "t", "dlr", "ri", "v", "P1", "P2", "P3"}) {
    for (const char *statistic : {"_mean", "_sd", "_se", "_min", "_max"}) {
      header += std::string(",") + name + statistic;
    }
    line += ",2,1.4142135623730951,1,1,3";
  }
  EXPECT_EQ(csv.Header(), header + ",guard_held\n");
  EXPECT_EQ(csv.Line(group), line + ",1\n");
  const Table table(Format::kTable, false, true, true);
  EXPECT_EQ(Ends(table.Line(group)), Ends(table.Header()));
  // The group's 5 columns, 5 for each of 10 quantities, and guard_held.
  EXPECT_EQ(Ends(table.Header()).size(), 56u);
}

// A particle's line: its index, then r1, v1, v2, r2 by component.
TEST(Table, AParticleIsItsIndexAndTwelveComponents) {
  // The negative zero must keep its sign in both CSV and JSON, while the infinity and the NaN
  // become null in JSON.
  const fast::Particle p{{1, 2, 3}, {4, 5, 6}, {1.0 / 3, -0.0, kInf}, {0.5, kNan, 1e300}};
  const Table csv(Format::kCsv, false, false);
  EXPECT_EQ(csv.ParticleHeader(),
            "index,r1_x,r1_y,r1_z,v1_x,v1_y,v1_z,v2_x,v2_y,v2_z,r2_x,r2_y,r2_z\n");
  EXPECT_EQ(csv.Line(2147483646, p),
            "2147483646,1,2,3,4,5,6,0.3333333333333333,-0,inf,0.5,nan,1e+300\n");
  const Table json(Format::kJson, false, false);
  EXPECT_EQ(json.ParticleHeader(), "");
  EXPECT_EQ(json.Line(0, p),
            "{\"index\":0,\"r1_x\":1,\"r1_y\":2,\"r1_z\":3,\"v1_x\":4,\"v1_y\":5,\"v1_z\":6,"
            "\"v2_x\":0.3333333333333333,\"v2_y\":-0,\"v2_z\":null,\"r2_x\":0.5,\"r2_y\":null,"
            "\"r2_z\":1e+300}\n");
  for (const bool precise : {false, true}) {
    const Table table(Format::kTable, precise, false);
    EXPECT_EQ(Ends(table.Line(2147483646, p)), Ends(table.ParticleHeader()));
    EXPECT_EQ(Ends(table.ParticleHeader()).size(), 13u);
  }
}

}  // namespace
