// End to end: studies, several values in one call. Every row is held
// against the single run of its values, started as a program of its own.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "generator/generator.h"
#include "study/face_types.h"
#include "study/table.h"
#include "support/program.h"
#include "support/study_text.h"

namespace {

std::vector<std::string> Words(const std::string &line) {
  std::vector<std::string> words;
  std::istringstream in(line);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// A reported number as the table and CSV write it: a NaN as "nan"
// whatever the sign the report gave it, an infinity as "inf" or "-inf".
std::string AsInTable(const std::string &reported) {
  if (reported.find("nan") != std::string::npos) return "nan";
  if (reported.find("inf") != std::string::npos) return reported[0] == '-' ? "-inf" : "inf";
  return reported;
}

// ... and as JSON writes it: null for both.
std::string AsInJson(const std::string &reported) {
  const std::string shown = AsInTable(reported);
  return shown == "nan" || shown == "inf" || shown == "-inf" ? "null" : shown;
}

// Pressure, temperature and strokes of a single run's report.
std::vector<std::string> ReportOf(const std::vector<std::string> &arguments) {
  const Outcome outcome = RunWith(arguments);
  EXPECT_EQ(outcome.status, 0) << Shown(arguments) << outcome.err;
  std::vector<std::string> values;
  for (const std::string &line : LinesOf(outcome.out)) {
    values.push_back(line.substr(line.rfind(": ") + 2));
  }
  EXPECT_EQ(values.size(), 3u) << Shown(arguments) << outcome.out;
  values.resize(3);
  return values;
}

// The fields of a JSON Lines object of numbers and nulls, by name.
std::map<std::string, std::string> Fields(std::string line) {
  std::map<std::string, std::string> fields;
  EXPECT_TRUE(line.size() > 2 && line.front() == '{' && line.back() == '}') << line;
  for (const std::string &pair : Split(line.substr(1, line.size() - 2), ',')) {
    const std::size_t colon = pair.find("\":");
    fields[pair.substr(1, colon - 1)] = pair.substr(colon + 2);
  }
  return fields;
}

// The header of the rows in `format`, taken off `lines` (none for JSON
// Lines, whose objects name their fields).
std::vector<std::string> HeaderOf(std::vector<std::string> &lines, Format format) {
  if (format == Format::kJson) return {};
  std::vector<std::string> header = format == Format::kCsv ? Split(lines[0], ',') : Words(lines[0]);
  lines.erase(lines.begin());
  return header;
}

// The fields of a row's `line` in `format` by name: the header's names for
// a table or CSV, each line as many cells as the header has names.
void FieldsOf(const std::string &line, const std::vector<std::string> &header, Format format,
              std::map<std::string, std::string> &fields) {
  if (format == Format::kJson) {
    fields = Fields(line);
    return;
  }
  const std::vector<std::string> cells = format == Format::kCsv ? Split(line, ',') : Words(line);
  ASSERT_EQ(cells.size(), header.size()) << line;
  for (std::size_t k = 0; k < cells.size(); ++k) fields[header[k]] = cells[k];
}

const char *const kColumns[] = {"seed", "count",    "a",           "b",
                                "c",    "pressure", "temperature", "strokes"};

// A study over seeds, counts (one of them 0) and vessels with a zero and a
// negative extent, in the order of its runs: count, a, b, c, seed.
struct Combination {
  std::string seed, count, a, b, c;
};
const std::vector<std::string> kStudy = {"--seed", "1,7", "0,1,10", "1,-2.5", "0,3", "2"};
std::vector<Combination> StudyRuns() {
  std::vector<Combination> runs;
  for (const char *count : {"0", "1", "10"}) {
    for (const char *a : {"1", "-2.5"}) {
      for (const char *b : {"0", "3"}) {
        for (const char *seed : {"1", "7"}) runs.push_back({seed, count, a, b, "2"});
      }
    }
  }
  return runs;
}

TEST(Study, EveryRowIsTheReportOfItsSingleRunInTheOrderOfTheRuns) {
  const std::vector<Combination> runs = StudyRuns();
  std::vector<std::vector<std::string>> precise;
  std::vector<std::vector<std::string>> six;
  for (const Combination &run : runs) {
    precise.push_back(ReportOf({"--precise", "--seed", run.seed, run.count, run.a, run.b, run.c}));
    six.push_back(ReportOf({"--seed", run.seed, run.count, run.a, run.b, run.c}));
  }
  const std::vector<std::vector<std::string>> options = {{},
                                                         {"--precise"},
                                                         {"--format=table"},
                                                         {"--format=csv"},
                                                         {"--format=json"},
                                                         {"--format=csv", "--precise"}};
  for (const std::vector<std::string> &option : options) {
    std::vector<std::string> arguments = option;
    arguments.insert(arguments.end(), kStudy.begin(), kStudy.end());
    const Outcome outcome = RunWith(arguments);
    ASSERT_EQ(outcome.status, 0) << Shown(arguments) << outcome.err;
    EXPECT_EQ(outcome.err, "") << Shown(arguments);
    const bool json = option.size() == 1 && option[0] == "--format=json";
    const bool csv = !option.empty() && option[0] == "--format=csv";
    const bool shortest = json || csv || (!option.empty() && option[0] == "--precise");
    // Line ends as the platform's text lines: CR LF on Windows.
    std::vector<std::string> lines = LinesOf(outcome.out);
    std::string rejoined;
    for (const std::string &line : lines) rejoined += line + "\n";
    EXPECT_EQ(outcome.out, AsWritten(rejoined)) << Shown(arguments);
    ASSERT_EQ(lines.size(), runs.size() + (json ? 0 : 1)) << Shown(arguments) << outcome.out;
    if (!json) {
      const std::vector<std::string> header = csv ? Split(lines[0], ',') : Words(lines[0]);
      EXPECT_EQ(header, std::vector<std::string>(std::begin(kColumns), std::end(kColumns)));
      lines.erase(lines.begin());
    }
    for (std::size_t i = 0; i < runs.size(); ++i) {
      const Combination &run = runs[i];
      const std::vector<std::string> &report = shortest ? precise[i] : six[i];
      std::vector<std::string> expected = {run.seed, run.count, run.a, run.b, run.c};
      for (std::size_t k = 0; k < 2; ++k) {
        expected.push_back(json ? AsInJson(report[k]) : AsInTable(report[k]));
      }
      expected.push_back(report[2]);
      std::vector<std::string> got;
      if (json) {
        const std::map<std::string, std::string> fields = Fields(lines[i]);
        for (const char *column : kColumns) {
          got.push_back(fields.count(column) != 0 ? fields.at(column) : "(missing)");
        }
      } else {
        got = csv ? Split(lines[i], ',') : Words(lines[i]);
      }
      EXPECT_EQ(got, expected) << Shown(arguments) << " row " << i;
    }
  }
}

// The CSV row's pressure, temperature and strokes against the single run
// of its values, and its seed, count and vessel against those values.
void ExpectRowIsSingleRun(const std::string &line, const Combination &run) {
  SCOPED_TRACE("seed " + run.seed + ", " + run.count + " particles in " + run.a + " " + run.b +
               " " + run.c);
  const std::vector<std::string> fields = Split(line, ',');
  ASSERT_EQ(fields.size(), 8u) << line;
  EXPECT_EQ(fields[0], run.seed);
  EXPECT_EQ(fields[1], run.count);
  EXPECT_EQ(std::stod(fields[2]), std::stod(run.a));
  EXPECT_EQ(std::stod(fields[3]), std::stod(run.b));
  EXPECT_EQ(std::stod(fields[4]), std::stod(run.c));
  const std::vector<std::string> report =
      ReportOf({"--precise", "--seed", run.seed, run.count, run.a, run.b, run.c});
  EXPECT_EQ(std::vector<std::string>(fields.begin() + 5, fields.end()),
            (std::vector<std::string>{AsInTable(report[0]), AsInTable(report[1]), report[2]}));
}

// The runs that differ only in the vessel share one pass over their gas,
// and every row still has the bits of its single run, on both sides of
// every size at which the fast evaluation splits its work: no particle
// for the pressure sums (0, 1), fewer than and just one per lane of eight
// (8, 9, 10), one full block of 256 per lane and one particle more (2049,
// 2050), one chunk of 2^21 particles and the first particle of a second
// one (2097153, 2097154). The vessels hold a zero and a negative extent,
// and one holds the wall guard, which the others fail.
TEST(Study, RowsSharingAGasAreTheirSingleRunsAtEverySizeTheWorkSplitsAt) {
  const std::vector<std::string> counts = {"0",    "1",    "8",       "9",      "10",
                                           "2049", "2050", "2097153", "2097154"};
  std::string listed;
  for (const std::string &count : counts) listed += (listed.empty() ? "" : ",") + count;
  const Outcome outcome =
      RunWith({"--format=csv", "--seed", "1,7", listed, "1e14,-2.5", "0,2e14", "3e14"});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  const std::vector<std::string> lines = LinesOf(outcome.out);
  std::vector<Combination> runs;
  for (const std::string &count : counts) {
    for (const char *a : {"1e14", "-2.5"}) {
      for (const char *b : {"0", "2e14"}) {
        for (const char *seed : {"1", "7"}) runs.push_back({seed, count, a, b, "3e14"});
      }
    }
  }
  ASSERT_EQ(lines.size(), runs.size() + 1) << outcome.out;
  for (std::size_t i = 0; i < runs.size(); ++i) ExpectRowIsSingleRun(lines[i + 1], runs[i]);
}

// More vessels than share one engine run: the rows keep the study's
// order, the seed innermost, across the vessels' pieces, and the vessels
// on either side of a piece's edge (64 of them) are their single runs.
TEST(Study, ManyVesselsKeepTheOrderOfTheStudyAcrossThePiecesTheyRunIn) {
  const Outcome outcome = RunWith({"--format=csv", "--seed", "2,1,5", "20", "1..66", "1", "1"});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  const std::vector<std::string> lines = LinesOf(outcome.out);
  constexpr std::size_t kRows = 198;  // 66 vessels, 3 seeds
  ASSERT_EQ(lines.size(), kRows + 1) << outcome.out;
  const char *const seeds[] = {"2", "1", "5"};
  for (std::size_t i = 0; i < kRows; ++i) {
    const std::vector<std::string> fields = Split(lines[i + 1], ',');
    ASSERT_EQ(fields.size(), 8u) << lines[i + 1];
    EXPECT_EQ(fields[0], seeds[i % 3]) << "row " << i;
    EXPECT_EQ(fields[2], std::to_string(i / 3 + 1)) << "row " << i;
  }
  for (const std::size_t a : {1u, 64u, 65u, 66u}) {
    for (std::size_t s = 0; s < 3; ++s) {
      ExpectRowIsSingleRun(lines[(a - 1) * 3 + s + 1],
                           {seeds[s], "20", std::to_string(a), "1", "1"});
    }
  }
}

// More gases than the engine takes in one call (1024): 1200 gases of two
// counts, the call's edge inside the second count's seeds. The rows keep
// the study's order, and those on either side of the edge are their
// single runs.
TEST(Study, ManyGasesKeepTheOrderOfTheStudyAcrossTheCallsTheyRunIn) {
  const Outcome outcome = RunWith({"--format=csv", "--seed", "1..600", "5,6", "1,2", "1", "1"});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  const std::vector<std::string> lines = LinesOf(outcome.out);
  constexpr std::size_t kRows = 2400;  // 2 counts, 2 vessels, 600 seeds
  ASSERT_EQ(lines.size(), kRows + 1) << outcome.err;
  for (std::size_t i = 0; i < kRows; ++i) {
    const std::vector<std::string> fields = Split(lines[i + 1], ',');
    ASSERT_EQ(fields.size(), 8u) << lines[i + 1];
    EXPECT_EQ(fields[0], std::to_string(i % 600 + 1)) << "row " << i;
    EXPECT_EQ(fields[1], i < 1200 ? "5" : "6") << "row " << i;
    EXPECT_EQ(fields[2], i / 600 % 2 == 0 ? "1" : "2") << "row " << i;
  }
  // Count 6's seeds 424 and 425 are the last gas of the first call and the
  // first of the second.
  for (const std::size_t seed : {1u, 424u, 425u, 600u}) {
    for (const std::size_t a : {1u, 2u}) {
      ExpectRowIsSingleRun(lines[1200 + (a - 1) * 600 + seed],
                           {std::to_string(seed), "6", std::to_string(a), "1", "1"});
    }
  }
}

TEST(Study, WithoutASeedEveryRowShowsSeedOneAndTheUnseededGas) {
  const Outcome outcome = RunWith({"--format=csv", "5", "1,2", "1", "1"});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  const std::vector<std::string> lines = LinesOf(outcome.out);
  ASSERT_EQ(lines.size(), 3u) << outcome.out;
  for (const auto &[line, a] : {std::pair{lines[1], "1"}, std::pair{lines[2], "2"}}) {
    const std::vector<std::string> report = ReportOf({"--precise", "5", a, "1", "1"});
    EXPECT_EQ(line,
              std::string("1,5,") + a + ",1,1," + report[0] + "," + report[1] + "," + report[2]);
  }
}

// The model's runs, for a rand() the program does not reproduce: each
// from srand of its seed, or from the start of the unseeded sequence.
TEST(Study, RunsOfAnotherRandAreItsSingleRunsToo) {
  const OtherRand other;
  if (!other.Active()) GTEST_SKIP() << "no other rand() to put in front";
  const Outcome seeded = RunWith({"--format=csv", "--seed", "3,1", "10", "1", "1", "1"});
  const Outcome unseeded = RunWith({"--format=csv", "10", "1,2", "1", "1"});
  ASSERT_EQ(seeded.status, 0) << seeded.err;
  ASSERT_EQ(unseeded.status, 0) << unseeded.err;
  const std::pair<std::string, std::vector<std::string>> rows[] = {
      {LinesOf(seeded.out).at(1), {"--seed", "3", "10", "1", "1", "1"}},
      {LinesOf(seeded.out).at(2), {"--seed", "1", "10", "1", "1", "1"}},
      {LinesOf(unseeded.out).at(1), {"10", "1", "1", "1"}},
      {LinesOf(unseeded.out).at(2), {"10", "2", "1", "1"}},
  };
  for (const auto &[row, single] : rows) {
    std::vector<std::string> arguments = {"--precise"};
    arguments.insert(arguments.end(), single.begin(), single.end());
    const std::vector<std::string> report = ReportOf(arguments);
    const std::vector<std::string> fields = Split(row, ',');
    ASSERT_EQ(fields.size(), 8u) << row;
    EXPECT_EQ(std::vector<std::string>(fields.begin() + 5, fields.end()),
              (std::vector<std::string>{AsInTable(report[0]), AsInTable(report[1]), report[2]}))
        << Shown(arguments);
  }
  // Different gases, or the test would prove nothing.
  EXPECT_NE(LinesOf(seeded.out).at(1).substr(2), LinesOf(seeded.out).at(2).substr(2));
}

TEST(Study, ListsOfOneValueEachAreThatSingleRun) {
  const std::pair<std::vector<std::string>, std::vector<std::string>> cases[] = {
      {{"10..10", "1", "2..2..0.5", "3"}, {"10", "1", "2", "3"}},
      {{"--seed", "3..3", "--precise", "7", "0.5..0.5", "-1", "2..2..x3"},
       {"--seed", "3", "--precise", "7", "0.5", "-1", "2"}},
  };
  for (const auto &[arguments, single] : cases) {
    const Outcome outcome = RunWith(arguments);
    const Outcome expected = RunWith(single);
    EXPECT_EQ(outcome.status, 0) << Shown(arguments) << outcome.err;
    EXPECT_EQ(outcome.out, expected.out) << Shown(arguments);
    EXPECT_EQ(outcome.err, "") << Shown(arguments);
  }
}

TEST(Study, ASummaryHasARowPerGroupOfSeeds) {
  const std::vector<std::string> arguments = {"--summary", "--format=csv", "--seed", "1..4",
                                              "10",        "1,2",          "1",      "1"};
  const Outcome outcome = RunWith(arguments);
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  const std::vector<std::string> lines = LinesOf(outcome.out);
  ASSERT_EQ(lines.size(), 3u) << outcome.out;
  EXPECT_EQ(Split(lines[0], ',').size(), 20u) << lines[0];
  for (const auto &[line, a] : {std::pair{lines[1], "1"}, std::pair{lines[2], "2"}}) {
    Statistics quantities[3];
    for (const char *seed : {"1", "2", "3", "4"}) {
      const std::vector<std::string> report =
          ReportOf({"--precise", "--seed", seed, "10", a, "1", "1"});
      for (std::size_t k = 0; k < 3; ++k) quantities[k].Add(std::stod(report[k]));
    }
    std::string expected = std::string("10,") + a + ",1,1,4";
    for (const Statistics &quantity : quantities) {
      for (const double value : {quantity.Mean(), quantity.Deviation(), quantity.Error(),
                                 quantity.Least(), quantity.Greatest()}) {
        expected += "," + Written(value, true);
      }
    }
    EXPECT_EQ(line, expected);
  }
  const Outcome one = RunWith({"--summary", "--format=json", "10", "1", "1", "1"});
  ASSERT_EQ(one.status, 0) << one.err;
  const std::map<std::string, std::string> fields = Fields(LinesOf(one.out).at(0));
  EXPECT_EQ(fields.at("runs"), "1");
  EXPECT_EQ(fields.at("pressure_sd"), "null");
  EXPECT_EQ(fields.at("strokes_se"), "null");
  EXPECT_EQ(fields.at("pressure_min"), fields.at("pressure_max"));
}

// The generator of the program under test, whose draws the reference
// replays.
Generator ProgramsGenerator() { return OnWindows() ? Generator::kMsvcrt : Generator::kGlibc; }

// The state's columns of each row are what the reference run of its values
// leaves, in every format, for the rows written as their gas is done and
// for those of the vessels that wait for every seed's gas; a single run
// with --state is the table of its one row. The vessel of 1e5 on every
// axis holds the wall guard, the others fail it but with no particle.
TEST(Study, TheStateColumnsAreTheRunStateOfEachRunInEveryFormat) {
  struct Call {
    std::vector<std::string> options;
    Format format;
    bool precise;
  };
  const Call calls[] = {
      {{"--state", "--format=csv"}, Format::kCsv, true},
      {{"--format=json", "--state"}, Format::kJson, true},
      {{"--state"}, Format::kTable, false},
      {{"--state", "--precise"}, Format::kTable, true},
  };
  const char *const names[] = {"t", "dlr", "ri", "v", "P1", "P2", "P3", "guard"};
  struct Values {
    std::vector<std::string> arguments;  // COUNT A B C and the seeds
    std::vector<Combination> runs;
  };
  std::vector<Combination> study;
  for (const char *count : {"0", "1", "3", "57"}) {
    for (const char *a : {"1", "1e5"}) {
      for (const char *b : {"1e5", "2"}) {
        for (const char *seed : {"1", "7"}) study.push_back({seed, count, a, b, "1e5"});
      }
    }
  }
  const Values values[] = {
      {{"--seed", "1,7", "0,1,3,57", "1,1e5", "1e5,2", "1e5"}, study},
      {{"3", "1e5", "1e5", "1e5"}, {{"1", "3", "1e5", "1e5", "1e5"}}},
  };
  for (const Values &given : values) {
    for (const Call &call : calls) {
      std::vector<std::string> arguments = call.options;
      arguments.insert(arguments.end(), given.arguments.begin(), given.arguments.end());
      const Outcome outcome = RunWith(arguments);
      ASSERT_EQ(outcome.status, 0) << Shown(arguments) << outcome.err;
      std::vector<std::string> lines = LinesOf(outcome.out);
      const bool json = call.format == Format::kJson;
      ASSERT_EQ(lines.size(), given.runs.size() + (json ? 0 : 1)) << Shown(arguments);
      const std::vector<std::string> header = HeaderOf(lines, call.format);
      if (!json) {
        EXPECT_EQ(std::vector<std::string>(header.begin() + 8, header.end()),
                  std::vector<std::string>(std::begin(names), std::end(names)));
      }
      for (std::size_t i = 0; i < given.runs.size(); ++i) {
        const Combination &run = given.runs[i];
        SCOPED_TRACE(Shown(arguments) + ", row " + std::to_string(i));
        std::map<std::string, std::string> fields;
        ASSERT_NO_FATAL_FAILURE(FieldsOf(lines[i], header, call.format, fields));
        Stream stream(ProgramsGenerator(), 0, static_cast<std::uint32_t>(std::stoul(run.seed)));
        const reference::Report expected =
            reference::Run(std::stoi(run.count), std::stod(run.a), std::stod(run.b),
                           std::stod(run.c), [&] { return stream.Next(); });
        const auto shown = [&](double value) {
          const std::string written = Written(value, call.precise);
          return json ? AsInJson(written) : AsInTable(written);
        };
        const std::pair<const char *, double> doubles[] = {
            {"t", expected.t},   {"dlr", expected.dlr}, {"ri", expected.ri}, {"v", expected.v},
            {"P1", expected.P1}, {"P2", expected.P2},   {"P3", expected.P3},
        };
        for (const auto &[name, value] : doubles) EXPECT_EQ(fields[name], shown(value)) << name;
        // With no particle ri is 0, below a hundredth of every extent here.
        const bool held = run.count == "0" || (run.a == "1e5" && run.b == "1e5");
        EXPECT_EQ(expected.guard, held);
        EXPECT_EQ(fields["guard"], held ? "true" : "false");
        EXPECT_EQ(fields["pressure"], shown(expected.P));
      }
    }
  }
}

// A summary with the state: each double's statistics, t the same in every
// run of a count (2·count steps), and the runs whose guard held counted.
TEST(Study, ASummaryWithTheStateCountsTheRunsWhoseGuardHeld) {
  const std::vector<std::string> arguments = {
      "--summary", "--state", "--format=json", "--seed", "1..3", "57", "1,1e5", "1e5", "1e5"};
  const Outcome outcome = RunWith(arguments);
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  const std::vector<std::string> lines = LinesOf(outcome.out);
  ASSERT_EQ(lines.size(), 2u) << outcome.out;
  double time = 0;
  for (int i = 0; i < 2 * 57; ++i) time = time + 0.01;
  for (const auto &[line, held] : {std::pair{lines[0], "0"}, std::pair{lines[1], "3"}}) {
    const std::map<std::string, std::string> fields = Fields(line);
    EXPECT_EQ(fields.at("runs"), "3");
    EXPECT_EQ(fields.at("guard_held"), held) << line;
    EXPECT_EQ(fields.at("t_min"), Written(time, true));
    EXPECT_EQ(fields.at("t_max"), Written(time, true));
    EXPECT_EQ(fields.at("t_sd"), "0");
    EXPECT_EQ(fields.count("P3_se"), 1u);
  }
}

// --particles writes each particle asked for as the reference's arrays
// hold it, in every format and in the order asked; the vessel plays no part,
// and a call refused writes nothing.
TEST(Particles, EachRowIsTheParticleOfTheArraysInEveryFormat) {
  struct Call {
    std::vector<std::string> arguments;
    Format format;
    bool precise;
    std::uint32_t seed;
    std::int32_t count;
    std::vector<std::uint64_t> indices;
  };
  const Call calls[] = {
      {{"--particles=0..4", "5"}, Format::kTable, false, 1, 5, {0, 1, 2, 3, 4}},
      {{"--precise", "--particles", "4,0", "5"}, Format::kTable, true, 1, 5, {4, 0}},
      {{"--particles=30..0..10", "--format=csv", "--seed=9", "31"},
       Format::kCsv,
       true,
       9,
       31,
       {30, 20, 10, 0}},
      {{"--format", "json", "--particles=7", "--seed", "0", "8"}, Format::kJson, true, 0, 8, {7}},
  };
  const char *const axes[] = {"_x", "_y", "_z"};
  for (const Call &call : calls) {
    SCOPED_TRACE(Shown(call.arguments));
    const Outcome outcome = RunWith(call.arguments);
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.err, "");
    Stream stream(ProgramsGenerator(), 0, call.seed);
    const reference::Ensemble drawn = reference::Draw(call.count, [&] { return stream.Next(); });
    const std::vector<Vektor> v2 = reference::AllPairs(drawn.v1, drawn.r1).v2;
    std::vector<std::string> lines = LinesOf(outcome.out);
    const bool json = call.format == Format::kJson;
    ASSERT_EQ(lines.size(), call.indices.size() + (json ? 0 : 1)) << outcome.out;
    const std::vector<std::string> header = HeaderOf(lines, call.format);
    for (std::size_t i = 0; i < call.indices.size(); ++i) {
      const std::uint64_t k = call.indices[i];
      std::map<std::string, std::string> fields;
      ASSERT_NO_FATAL_FAILURE(FieldsOf(lines[i], header, call.format, fields));
      EXPECT_EQ(fields.size(), 13u);
      EXPECT_EQ(fields["index"], std::to_string(k));
      double time = 0;
      for (std::uint64_t s = 0; s <= k; ++s) time = time + 0.01;
      const Vektor r2{v2[k].x * time, v2[k].y * time, v2[k].z * time};
      const std::pair<const char *, Vektor> vectors[] = {
          {"r1", drawn.r1[k]}, {"v1", drawn.v1[k]}, {"v2", v2[k]}, {"r2", r2}};
      for (const auto &[name, u] : vectors) {
        const double components[] = {u.x, u.y, u.z};
        for (int axis = 0; axis < 3; ++axis) {
          const std::string column = std::string(name) + axes[axis];
          EXPECT_EQ(fields[column], Written(components[axis], call.precise))
              << column << " of particle " << k;
        }
      }
    }
  }
}

TEST(Particles, ACallRefusedWritesNothing) {
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--particles=5", "5"},
       "the particle's index must be below the count of particles, 5, got 5"},
      {{"--particles=0..1000000", "2147483647"},
       "at most 1000000 particles may be written at once, and these would be 1000001"},
      {{"--particles=0", "5", "1", "1", "1"},
       "option \"--particles\" takes the one value COUNT as an argument, got 4; see perfektgas "
       "--help"},
  };
  for (const auto &[arguments, message] : cases) {
    const Outcome outcome = RunWith(arguments);
    EXPECT_EQ(outcome.status, 1) << Shown(arguments);
    EXPECT_EQ(outcome.out, "") << Shown(arguments);
    EXPECT_EQ(LinesOf(outcome.err), std::vector<std::string>{"perfektgas: " + message})
        << Shown(arguments);
  }
}

// Each run starts where a process starts: the C library's generator is
// told at every run, and every run takes the fast evaluation, which needs
// no arrays, where a single run does. The model's arrays would not fit.
TEST(Study, EveryRunTakesTheFastEvaluationAsItsSingleRunDoes) {
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define STUDY_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(STUDY_TEST_ASAN)
  GTEST_SKIP() << "the sanitizer's shadow memory needs terabytes of address space";
#endif
  if (OnWindows()) GTEST_SKIP() << "no address space limit for the Windows program";
  Start run;
  run.arguments = {"--format=csv", "--seed", "1..4", "1000000", "10", "10", "10"};
  run.address_space = rlim_t{64} << 20;  // the arrays alone are 96 MB
  const Outcome outcome = RunProgram(run);
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(LinesOf(outcome.out).size(), 5u) << outcome.out;
}

}  // namespace
