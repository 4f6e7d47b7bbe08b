// End to end: --plot with a study stopped before or during its runs. A
// study refused, ended by a signal or by a closed pipe leaves no picture
// and no temporary file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstddef>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/folder.h"
#include "support/program.h"
#include "support/study_text.h"

namespace {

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
      // Shown whole, however long: the missing folder is near its end.
      {folder.Path("a-folder-that-nobody-ever-made/plot.svg"), 3,
       "cannot write the picture to \"" + folder.Path("a-folder-that-nobody-ever-made/plot.svg") +
           "\": ",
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

// `--plot=same.svg ... > same.svg` would have the picture take the rows'
// place: the very file standard output goes to is refused before anything
// runs, named as given, by its own name and through a link of either kind
// to it. A file beside it, even of the same content, is not it.
TEST(StudyPlot, TheFileStandardOutputGoesToIsRefusedBeforeAnyRun) {
  const Folder folder;
  const std::string out = folder.Path("same.svg");
  std::ofstream(folder.Path("other.svg")) << "";
  std::ofstream(out) << "";
  ASSERT_EQ(symlink(out.c_str(), folder.Path("soft.svg").c_str()), 0);
  ASSERT_EQ(link(out.c_str(), folder.Path("hard.svg").c_str()), 0);
  const std::vector<std::string> study = {"--format=csv", "1,2", "1", "1", "1"};
  struct Case {
    std::string plot;
    bool refused;
  };
  const Case cases[] = {
      {out, true},
      {folder.Path("soft.svg"), true},
      {folder.Path("hard.svg"), true},
      {folder.Path("./same.svg"), true},
      {folder.Path("other.svg"), false},
  };
  for (const Case &c : cases) {
    Start run;
    run.arguments = {"--plot=" + c.plot};
    run.arguments.insert(run.arguments.end(), study.begin(), study.end());
    run.out = out;
    const Outcome outcome = RunProgram(run);
    if (!c.refused) {
      EXPECT_EQ(outcome.status, 0) << Shown(run.arguments) << outcome.err;
      EXPECT_EQ(LinesOf(Slurp(out)).size(), 3u) << Shown(run.arguments);
      continue;
    }
    EXPECT_EQ(outcome.status, 1) << Shown(run.arguments);
    EXPECT_EQ(outcome.err, AsWritten("perfektgas: --plot needs a file to write the picture to, "
                                     "got \"" +
                                     c.plot + "\", which is the file standard output goes to\n"))
        << Shown(run.arguments);
    EXPECT_EQ(Slurp(out), "") << Shown(run.arguments);
  }
  EXPECT_EQ(folder.Names(), (Names{"hard.svg", "other.svg", "same.svg", "soft.svg"}));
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

}  // namespace
