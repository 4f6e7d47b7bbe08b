// End to end: --plot, the picture of a study. Its points are read back
// from the SVG's own attributes and held against the rows the same study
// printed; a study refused, ended by a signal or by a closed pipe leaves
// no picture and no temporary file.
#include <dirent.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/program.h"
#include "support/svg.h"

namespace {

// A folder of its own for each test, removed with what is in it.
class Folder {
 public:
  Folder() {
    // Short, so that messages quote a path in it whole.
    char path[] = "/tmp/plot-XXXXXX";
    if (mkdtemp(path) == nullptr) throw std::runtime_error("mkdtemp");
    path_ = path;
  }
  ~Folder() {
    for (const std::string &name : Names()) {
      const std::string path = path_ + "/" + name;
      if (unlink(path.c_str()) != 0) rmdir(path.c_str());
    }
    rmdir(path_.c_str());
  }
  Folder(const Folder &) = delete;
  Folder &operator=(const Folder &) = delete;

  [[nodiscard]] std::string Path(const std::string &name) const { return path_ + "/" + name; }

  // What the folder holds, sorted.
  [[nodiscard]] std::vector<std::string> Names() const {
    std::vector<std::string> names;
    if (DIR *const folder = opendir(path_.c_str()); folder != nullptr) {
      while (const dirent *entry = readdir(folder)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
      }
      closedir(folder);
    }
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  std::string path_;
};

using Names = std::vector<std::string>;

std::string Shown(const std::vector<std::string> &arguments) {
  std::string shown = "perfektgas";
  for (const std::string &argument : arguments) shown += " " + argument;
  return shown;
}

std::vector<std::string> Split(const std::string &line, char separator) {
  std::vector<std::string> fields;
  std::istringstream in(line);
  for (std::string field; std::getline(in, field, separator);) fields.push_back(field);
  return fields;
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

TEST(StudyPlot, IsRefusedBeforeAnyRunSayingWhy) {
  const std::string help = "; see perfektgas --help";
  const std::string vary =
      "--plot needs one or two of count, a, b and c to vary (to have "
      "several values), and ";
  struct Case {
    std::vector<std::string> values;  // after --plot=FOLDER/plot.svg
    int status;
    std::string message;
  };
  const Case cases[] = {
      {{"10", "1", "1", "1"}, 1, vary + "none does" + help},
      {{"--seed", "1..5", "10", "1", "1", "1"}, 1, vary + "none does" + help},
      {{"1,2", "1..3", "1", "0.5,2"}, 1, vary + "3 do: count, a and c" + help},
      {{"1,2", "1..3", "1..2", "0.5,2"}, 1, vary + "4 do: count, a, b and c" + help},
      {{}, 1, "option \"--plot\" needs the values COUNT A B C as arguments" + help},
      // Refused with the study itself, before the picture is looked at.
      {{"1..1000", "1..1001", "1", "1"},
       1,
       "a study may have at most 1000000 runs, and this one would have 1001000"},
  };
  for (const Case &refused : cases) {
    const Folder folder;
    const std::string existing = folder.Path("existing.svg");
    std::ofstream(existing) << "what was there\n";
    Start run;
    run.arguments = {"--plot=" + existing};
    run.arguments.insert(run.arguments.end(), refused.values.begin(), refused.values.end());
    run.input = "1 10 10 10\n";
    const Outcome outcome = RunProgram(run);
    EXPECT_EQ(outcome.status, refused.status) << Shown(run.arguments);
    EXPECT_EQ(outcome.out, "") << Shown(run.arguments);
    EXPECT_EQ(outcome.err, AsWritten("perfektgas: " + refused.message + "\n"))
        << Shown(run.arguments);
    EXPECT_EQ(folder.Names(), Names{"existing.svg"}) << Shown(run.arguments);
    EXPECT_EQ(Slurp(existing), "what was there\n") << Shown(run.arguments);
  }
}

// A file that cannot be written is refused before any run: what is no
// file as a usage error, a folder that takes no file with the system's
// reason and the status of output that cannot be written.
TEST(StudyPlot, AFileThatCannotTakeThePictureIsRefusedBeforeAnyRun) {
  const Folder folder;
  ASSERT_EQ(mkdir(folder.Path("sub").c_str(), 0700), 0);
  std::ofstream(folder.Path("plain")) << "a file, no folder\n";
  struct Case {
    std::string file;
    int status;
    std::string message;  // after "perfektgas: "
    std::string reason;   // the system's, on Linux; Windows words it its own way
  };
  const std::string sub = folder.Path("sub");
  const Case cases[] = {
      {sub, 1,
       "--plot needs a file to write the picture to, got \"" + sub + "\", which is a folder", ""},
      {"", 1, "--plot needs a file to write the picture to, got \"\", an empty name", ""},
      {folder.Path("missing/plot.svg"), 3,
       "cannot write the picture to \"" + folder.Path("missing/plot.svg") + "\": ",
       "No such file or directory"},
      {folder.Path("plain/plot.svg"), 3,
       "cannot write the picture to \"" + folder.Path("plain/plot.svg") + "\": ",
       "Not a directory"},
  };
  for (const Case &refused : cases) {
    const std::vector<std::string> arguments = {
        "--seed", "1,2", "--plot=" + refused.file, "10", "1,2", "1", "1"};
    const Outcome outcome = RunWith(arguments);
    EXPECT_EQ(outcome.status, refused.status) << Shown(arguments);
    EXPECT_EQ(outcome.out, "") << Shown(arguments);
    const std::string said = "perfektgas: " + refused.message;
    if (OnWindows() && !refused.reason.empty()) {
      EXPECT_EQ(outcome.err.rfind(said, 0), 0u) << outcome.err;
      EXPECT_GT(outcome.err.size(), said.size() + 2) << outcome.err;
    } else {
      EXPECT_EQ(outcome.err, AsWritten(said + refused.reason + "\n")) << Shown(arguments);
    }
    EXPECT_EQ(folder.Names(), (Names{"plain", "sub"})) << Shown(arguments);
  }
}

// The circles of `kind` ("mean" or "run") of each curve in the panel of
// `quantity`, as (x, y) by their data attributes.
std::map<std::size_t, std::vector<std::pair<double, double>>> Drawn(const Element &svg,
                                                                    const std::string &quantity,
                                                                    const std::string &kind) {
  std::map<std::size_t, std::vector<std::pair<double, double>>> drawn;
  const Element &panel = svg.One("g", "panel", "data-quantity", quantity);
  for (const Element *curve : panel.All("g", "curve")) {
    auto &marks = drawn[static_cast<std::size_t>(curve->Number("data-curve"))];
    for (const Element *mark : curve->All("circle", kind)) {
      marks.emplace_back(mark->Number("data-x"), mark->Number("data-y"));
    }
    std::sort(marks.begin(), marks.end());
  }
  return drawn;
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
  EXPECT_EQ(titles[0]->text, Shown(arguments));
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

// A study started with no input, its standard output into a pipe, and
// its standard error dropped.
struct Started {
  pid_t pid;
  int out;  // the pipe's end to read, or -1
};

// The pipe's end to read is the test's when `pipe_out`, else closed before
// the program starts, as by a head that ended at once.
Started StartStudy(const std::vector<std::string> &arguments, bool pipe_out, bool ignore_sigpipe) {
  int out[2];
  if (pipe(out) != 0) throw std::runtime_error("pipe");
  std::vector<std::string> command = Command();
  command.insert(command.end(), arguments.begin(), arguments.end());
  const std::vector<char *> argv = Argv(command);
  if (!pipe_out) close(out[0]);
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    // What the test sends ends the program as it would at a terminal,
    // whatever the test's own parent left ignored.
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) std::signal(signal, SIG_DFL);
    std::signal(SIGPIPE, ignore_sigpipe ? SIG_IGN : SIG_DFL);
    const int in = open("/dev/null", O_RDONLY);
    const int err = open("/dev/null", O_WRONLY);
    if (in < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out[1], 1) < 0 || dup2(err, 2) < 0) {
      _exit(126);
    }
    if (pipe_out) close(out[0]);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  close(out[1]);
  return {pid, pipe_out ? out[0] : -1};
}

// Ctrl-C, SIGTERM and SIGHUP during a study end it with the signal's
// status, and leave the picture's file as it was, with nothing beside it.
TEST(StudyPlot, ASignalDuringTheStudyWritesNoPicture) {
  if (OnWindows()) GTEST_SKIP() << "Windows has no signals to send";
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    const Folder folder;
    const std::string file = folder.Path("study.svg");
    std::ofstream(file) << "the picture before\n";
    // A million runs, some 100 µs each: far longer than the test waits.
    const Started study =
        StartStudy({"--format=csv", "--seed", "1..500000", "--plot=" + file, "10", "1,2", "1", "1"},
                   true, false);
    std::string text;
    char chunk[4096];
    while (std::count(text.begin(), text.end(), '\n') < 20) {
      const ssize_t got = read(study.out, chunk, sizeof chunk);
      ASSERT_GT(got, 0) << text;
      text.append(chunk, static_cast<std::size_t>(got));
    }
    kill(study.pid, signal);
    ReadAll(study.out);
    int status = 0;
    waitpid(study.pid, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << signal << ": " << status;
    EXPECT_EQ(Slurp(file), "the picture before\n") << signal;
    EXPECT_EQ(folder.Names(), Names{"study.svg"}) << signal;
  }
}

// A pipe closed early, as by head, ends the study before its picture:
// by SIGPIPE, or, where SIGPIPE is ignored, with status 3.
TEST(StudyPlot, AClosedPipeWritesNoPicture) {
  if (OnWindows()) GTEST_SKIP() << "Windows has no SIGPIPE";
  for (const bool ignore : {false, true}) {
    const Folder folder;
    const Started study =
        StartStudy({"--seed", "1..3", "--plot=" + folder.Path("study.svg"), "10", "1,2", "1", "1"},
                   false, ignore);
    int status = 0;
    waitpid(study.pid, &status, 0);
    if (ignore) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << status;
    } else {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE) << status;
    }
    EXPECT_EQ(folder.Names(), Names{}) << ignore;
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
  winsize size{};
  size.ws_row = 24;
  size.ws_col = 200;
  const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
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
