// End to end: --plot, the picture of a study. Its points are read back
// from the SVG's own attributes and held against the rows the same study
// printed.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/folder.h"
#include "support/program.h"
#include "support/study_text.h"
#include "support/svg.h"
#include "support/terminal.h"

namespace {

// The picture's title for a call: the program's name and its arguments,
// separated by spaces.
std::string TitleOf(const std::vector<std::string> &arguments) {
  std::string title = "perfektgas";
  for (const std::string &argument : arguments) title += " " + argument;
  return title;
}

// The rows of a study's CSV as their fields, the header left out.
std::vector<std::vector<std::string>> CsvRows(const std::string &csv) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream in(csv);
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    rows.push_back(Split(line, ','));
  }
  return rows;
}

double Number(const std::string &text) {
  if (text == "nan") return std::numeric_limits<double>::quiet_NaN();
  return std::stod(text);
}

// The circles of `kind` ("mean" or "run") of each curve in the panel of
// `quantity`, as (x, y) by their data attributes, sorted.
std::map<std::size_t, std::vector<std::pair<double, double>>> Drawn(const Element &svg,
                                                                    const std::string &quantity,
                                                                    const std::string &kind) {
  std::map<std::size_t, std::vector<std::pair<double, double>>> drawn;
  const Element &panel = svg.One("g", "panel", "data-quantity", quantity);
  // A curve's dots are in a layer of their own, beneath every curve's means.
  for (const Element *curve : panel.All([](const Element &e) {
         return e.name == "g" && (e.Get("class") == "curve" || e.Get("class") == "runs");
       })) {
    auto &marks = drawn[static_cast<std::size_t>(curve->Number("data-curve"))];
    for (const Element *mark : curve->All("circle", kind)) {
      marks.emplace_back(mark->Number("data-x"), mark->Number("data-y"));
    }
    std::sort(marks.begin(), marks.end());
  }
  return drawn;
}

// Regression: a direction mark in an argument went into the title as it
// was and turned the title around in a browser. Each argument is shown as
// the messages show it; the picture's file keeps its name.
TEST(StudyPlot, TheTitleShowsDirectionMarksEscaped) {
  const Folder folder;
  // U+202E, the right-to-left override, and U+2066, the left-to-right isolate.
  // NOLINTNEXTLINE(misc-misleading-bidirectional)
  const std::string name = "\xE2\x80\xAEgvs\xE2\x81\xA6 live.svg";
  const std::vector<std::string> arguments = {"--plot=" + folder.Path(name), "1,2", "1", "1", "1"};
  const Outcome drawn = RunWith(arguments);
  ASSERT_EQ(drawn.status, 0) << drawn.err;
  EXPECT_EQ(folder.Names(), Names{name});
  const Element svg = ParseSvg(Slurp(folder.Path(name)));
  const std::string title =
      "perfektgas --plot=" + folder.Path("") + R"(\xE2\x80\xAEgvs\xE2\x81\xA6 live.svg 1,2 1 1 1)";
  const auto titles = svg.All([](const Element &element) { return element.name == "title"; });
  ASSERT_EQ(titles.size(), 1u);
  EXPECT_EQ(titles[0]->text, title);
  EXPECT_EQ(svg.One("text", "title", "class", "title").text, title);
}

// A study with its picture prints the rows it prints without one; the
// picture, well-formed XML, has a dot for each run at the values of its
// row, and a mean for each group of seeds at the mean of their rows.
TEST(StudyPlot, DrawsTheRunsOfTheRowsItPrints) {
  const Folder folder;
  const std::string file = folder.Path("study.svg");
  std::ofstream(file) << "an older picture\n";
  const std::vector<std::string> study = {"--format=csv", "--seed", "1..3", "1..4",
                                          "1,0.5",        "1",      "1"};
  std::vector<std::string> arguments = {"--plot=" + file};
  arguments.insert(arguments.end(), study.begin(), study.end());
  const Outcome drawn = RunWith(arguments);
  ASSERT_EQ(drawn.status, 0) << drawn.err;
  EXPECT_EQ(drawn.err, "");
  const Outcome printed = RunWith(study);
  ASSERT_EQ(printed.status, 0) << printed.err;
  EXPECT_EQ(drawn.out, printed.out);
  EXPECT_EQ(folder.Names(), Names{"study.svg"});
  EXPECT_EQ(std::system(("xmllint --noout " + file).c_str()), 0) << "xmllint, of libxml2-utils";

  const Element svg = ParseSvg(Slurp(file));
  // The title as the document's <title> holds it, whole.
  const auto titles = svg.All([](const Element &element) { return element.name == "title"; });
  ASSERT_EQ(titles.size(), 1u);
  EXPECT_EQ(titles[0]->text, TitleOf(arguments));
  EXPECT_EQ(svg.One("g", "axis", "data-axis", "x").Get("data-scale"), "linear");
  // The rows, by curve (a = 1 first, as given) and by quantity.
  const std::vector<std::vector<std::string>> rows = CsvRows(printed.out);
  ASSERT_EQ(rows.size(), 24u) << printed.out;
  const char *const quantities[] = {"pressure", "temperature", "strokes"};
  for (std::size_t k = 0; k < 3; ++k) {
    std::map<std::size_t, std::vector<std::pair<double, double>>> runs;
    std::map<std::size_t, std::vector<std::pair<double, double>>> means;
    for (std::size_t group = 0; group < rows.size(); group += 3) {
      const std::size_t curve = rows[group][2] == "1" ? 0 : 1;
      double sum = 0;
      for (std::size_t seed = group; seed < group + 3; ++seed) {
        const double x = Number(rows[seed][1]);
        const double y = Number(rows[seed][5 + k]);
        runs[curve].emplace_back(x, y);
        sum += y;
      }
      means[curve].emplace_back(Number(rows[group][1]), sum / 3);
    }
    for (auto &[curve, marks] : runs) std::sort(marks.begin(), marks.end());
    EXPECT_EQ(Drawn(svg, quantities[k], "run"), runs) << quantities[k];
    const auto mean_marks = Drawn(svg, quantities[k], "mean");
    ASSERT_EQ(mean_marks.size(), 2u) << quantities[k];
    for (const auto &[curve, marks] : means) {
      ASSERT_EQ(mean_marks.at(curve).size(), marks.size()) << quantities[k];
      for (std::size_t i = 0; i < marks.size(); ++i) {
        EXPECT_EQ(mean_marks.at(curve)[i].first, marks[i].first);
        EXPECT_NEAR(mean_marks.at(curve)[i].second, marks[i].second,
                    1e-12 * std::fabs(marks[i].second))
            << quantities[k] << " curve " << curve << " at " << marks[i].first;
      }
    }
  }
  // The legend in the order given.
  const auto entries = svg.All("g", "entry");
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0]->Get("data-curve"), "0");
}

// The horizontal axis is logarithmic for the values of a geometric range,
// and, for the same values as a list, only where they span more than two
// orders of magnitude.
TEST(StudyPlot, TheHorizontalAxisIsLogarithmicForAGeometricRange) {
  const std::pair<std::string, std::string> cases[] = {
      {"10..1000..x10", "log"},
      {"10,100,1000", "linear"},
      {"10,100,1001", "log"},
      {"1000..10..x10", "log"},
  };
  for (const auto &[counts, scale] : cases) {
    const Folder folder;
    const std::vector<std::string> arguments = {
        "--summary", "--plot=" + folder.Path("p.svg"), counts, "1", "1", "1"};
    const Outcome outcome = RunWith(arguments);
    ASSERT_EQ(outcome.status, 0) << Shown(arguments) << outcome.err;
    const Element svg = ParseSvg(Slurp(folder.Path("p.svg")));
    EXPECT_EQ(svg.One("g", "axis", "data-axis", "x").Get("data-scale"), scale) << counts;
    EXPECT_EQ(svg.All("g", "curve").size(), 3u) << counts;  // one in each panel
  }
}

// A vessel of extent 0 and one of -0 are one value along an axis: one
// curve when they are the curves' quantity (named 0 in the legend), one
// point when the horizontal one. Their strokes clamp, one run to each end:
// both marked, neither drawn as a value.
TEST(StudyPlot, RunsThatDifferOnlyInTheSignOfAZeroExtentAreOneCurveOrOnePoint) {
  struct Case {
    std::vector<std::string> values;  // COUNT, A, B, C
    std::size_t legend_entries;
    std::vector<std::string> clamped_at;  // the data-x of each clamped mark, sorted
  };
  const Case cases[] = {
      {{"1,2", "0,-0", "1", "1"}, 1, {"1", "1", "2", "2"}},
      {{"1", "0,-0", "1", "1"}, 0, {"0", "0"}},
  };
  for (const Case &c : cases) {
    const Folder folder;
    std::vector<std::string> arguments = {"--plot=" + folder.Path("p.svg")};
    arguments.insert(arguments.end(), c.values.begin(), c.values.end());
    const Outcome outcome = RunWith(arguments);
    ASSERT_EQ(outcome.status, 0) << Shown(arguments) << outcome.err;
    const Element svg = ParseSvg(Slurp(folder.Path("p.svg")));
    const auto entries = svg.All("g", "entry");
    ASSERT_EQ(entries.size(), c.legend_entries) << Shown(arguments);
    if (!entries.empty()) {
      EXPECT_EQ(entries[0]->children.at(2).text, "0");
    }
    const Element &strokes = svg.One("g", "panel", "data-quantity", "strokes");
    std::vector<std::string> at;
    std::size_t high = 0;
    for (const Element *mark : strokes.All("polygon", "clamped")) {
      at.push_back(mark->Get("data-x"));
      high += mark->Get("data-y") == "2147483647" ? 1 : 0;
    }
    std::sort(at.begin(), at.end());
    EXPECT_EQ(at, c.clamped_at) << Shown(arguments);
    EXPECT_EQ(high * 2, at.size()) << "one run at each end";
    EXPECT_TRUE(strokes.All("circle", "mean").empty());
    EXPECT_EQ(strokes.All("text", "empty").at(0)->text, "only clamped values");
  }
}

// Regression: a study of a at 1e-304 and 1e-300 printed its rows, then
// searched for ever for the decade beyond its pressures (1.3e308, near
// the greatest double). It ends with its picture, well-formed, every mark
// finite, as do studies varying a value at the ends of the doubles.
TEST(StudyPlot, AStudyAtTheEndsOfTheDoublesEndsWithItsPicture) {
  struct Case {
    std::vector<std::string> study;
    std::string x_scale;
  };
  const Case cases[] = {
      {{"--seed", "1", "10", "1e-304,1e-300", "1", "1"}, "log"},
      {{"10", "1.7976931348623157e308,1.7976931348623155e308", "1", "1"}, "linear"},
      {{"10", "1.7976931348623157e308,1e-304,1e-300", "1", "1"}, "log"},
      {{"10", "5e-324,1e-323", "1", "1"}, "linear"},
  };
  for (const Case &c : cases) {
    const Folder folder;
    const std::string file = folder.Path("p.svg");
    Start run;
    run.arguments = {"--plot=" + file};
    run.arguments.insert(run.arguments.end(), c.study.begin(), c.study.end());
    // A few runs of 10 particles: minutes of processor time are a hang.
    run.cpu_seconds = 300;
    const Outcome drawn = RunProgram(run);
    ASSERT_EQ(drawn.status, 0) << Shown(run.arguments) << drawn.err;
    EXPECT_EQ(drawn.err, "");
    const Outcome printed = RunWith(c.study);
    ASSERT_EQ(printed.status, 0) << printed.err;
    EXPECT_EQ(drawn.out, printed.out);
    EXPECT_EQ(std::system(("xmllint --noout " + file).c_str()), 0) << "xmllint, of libxml2-utils";
    const Element svg = ParseSvg(Slurp(file));
    EXPECT_EQ(svg.One("g", "axis", "data-axis", "x").Get("data-scale"), c.x_scale);
    // Within the picture, 800 by 600.
    constexpr double kWidth = 800;
    for (const std::string axis : {"x", "pressure", "temperature", "strokes"}) {
      // A panel of no finite value has no axis.
      if (svg.All([&](const Element &e) { return e.Get("data-axis") == axis; }).empty()) continue;
      for (const auto &[value, pixel] : AxisOf(svg, axis).marks) {
        EXPECT_TRUE(std::isfinite(value)) << axis << " " << value;
        EXPECT_TRUE(pixel >= 0 && pixel <= kWidth) << axis << " " << pixel;
      }
    }
  }
}

// At a terminal, with standard input and standard error on it, the
// program says where the picture is, as a whole path, after the rows.
TEST(StudyPlot, AtATerminalALineSaysWhereThePictureIs) {
  if (OnWindows()) GTEST_SKIP() << "the Windows console is wine_console_test's";
  const Folder folder;
  char whole[PATH_MAX];
  ASSERT_NE(realpath(folder.Path("").c_str(), whole), nullptr);
  // Given by a path that is not whole, from the folder's parent.
  const std::string name = folder.Path("").substr(5) + "study.svg";  // after "/tmp/"
  std::vector<std::string> command = Command();
  for (const std::string argument :
       {"--seed", "1,2", "--plot", name.c_str(), "10", "1,2", "1", "1"}) {
    command.emplace_back(argument);
  }
  const std::vector<char *> argv = Argv(command);
  int master = -1;
  const pid_t pid = terminal::ForkOnTerminal(master, 200);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (chdir("/tmp") != 0) _exit(126);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  std::string seen;
  char chunk[4096];
  for (;;) {
    pollfd ready{master, POLLIN, 0};
    if (poll(&ready, 1, 20000) <= 0) break;
    const ssize_t got = read(master, chunk, sizeof chunk);
    if (got <= 0) break;  // the program has ended and closed the terminal
    seen.append(chunk, static_cast<std::size_t>(got));
  }
  int status = 0;
  waitpid(pid, &status, 0);
  close(master);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << seen;
  const std::string line = "perfektgas: the picture is in " + std::string(whole) + "/study.svg\r\n";
  ASSERT_GE(seen.size(), line.size()) << seen;
  EXPECT_EQ(seen.substr(seen.size() - line.size()), line) << seen;
  EXPECT_EQ(folder.Names(), Names{"study.svg"});
}

}  // namespace
