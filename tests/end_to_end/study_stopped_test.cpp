// End to end: studies stopped before or during their runs: refused with
// one line and nothing else, or ended by a closed pipe or a signal with
// every row written whole.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "support/program.h"
#include "support/study_text.h"

namespace {

TEST(Study, ARefusedStudyWritesOneLineAndNothingElse) {
  const std::string help = "; see perfektgas --help\n";
  const std::string forms =
      ": an item must be a number or a range FROM..TO, FROM..TO..STEP or FROM..TO..xFACTOR, got ";
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"1..", "1", "1", "1"}, "the count of particles" + forms + "\"1..\"" + help},
      {{"1", "..5", "1", "1"}, "the vessel's first extent" + forms + "\"..5\"" + help},
      {{"1", "1", "1...5", "1"}, "the vessel's second extent" + forms + "\"1...5\"" + help},
      {{"1", "1", "1", "1..5.."}, "the vessel's third extent" + forms + "\"1..5..\"" + help},
      {{"--seed", "1,,2", "1", "1", "1", "1"},
       R"(the seed: a list's items must be separated by single commas, got "1,,2")" + help},
      {{"--seed", "1..3..0.5", "1", "1", "1", "1"},
       R"(the seed must be a whole number from 0 to 4294967295, got "1.5", from "1..3..0.5")" +
           help},
      {{"1..3..0.5", "1", "1", "1"},
       "the count of particles must be a whole number from 0 to 2147483647, got \"1.5\", from "
       "\"1..3..0.5\"\n"},
      {{"1", "1", "1,1e999", "1"},
       "the vessel's second extent must be a decimal number from -1.79769e+308 to 1.79769e+308, "
       "got \"1e999\"\n"},
      {{"1..1000", "1..1001", "1", "1"},
       "a study may have at most 1000000 runs, and this one would have 1001000\n"},
      // A count of more digits than anyone reads is given by its power of
      // ten: 10^600 + 1, 10^400 + 1, more than 10^(10^8) values.
      {{"1", "0..1e300..1e-300", "1", "1"},
       "a study may have at most 1000000 runs, and this one would have more than 10^600\n"},
      {{"1", "1..2..1e-400", "1", "1"},
       "a study may have at most 1000000 runs, and this one would have more than 10^400\n"},
      {{"1", "1", "1..2..1e-100000000", "1"},
       "a study may have at most 1000000 runs, and this one would have more than 10^100000\n"},
      // Counted exactly, however close the factor is to 1: 1000 times
      // ln 10 / ln(1 + 10^-16) + 1 (see study_values_test).
      {{"1..1000", "1..10..x1.0000000000000001", "1", "1"},
       "a study may have at most 1000000 runs, and this one would have 23025850929940458000\n"},
      {{"--format=xml", "1", "1", "1", "1"},
       "the format must be table, csv or json, got \"xml\"" + help},
      // The new options need the values as arguments.
      {{"--format=csv"}, "option \"--format\" needs the values COUNT A B C as arguments" + help},
      {{"--summary"}, "option \"--summary\" needs the values COUNT A B C as arguments" + help},
      {{"--seed", "1,2"}, "a list of seeds needs the values COUNT A B C as arguments" + help},
  };
  for (const auto &[arguments, message] : cases) {
    Start run;
    run.arguments = arguments;
    run.input = "1 10 10 10\n";
    const Outcome outcome = RunProgram(run);
    EXPECT_EQ(outcome.status, 1) << Shown(arguments);
    EXPECT_EQ(outcome.out, "") << Shown(arguments);
    EXPECT_EQ(outcome.err, AsWritten("perfektgas: " + message)) << Shown(arguments);
  }
}

// A study of three runs, into a pipe closed before its first row.
const std::vector<std::string> kShortStudy = {"--seed", "1..3", "10", "1", "1", "1"};

TEST(Study, AClosedPipeEndsAStudyBySigpipeOrWithStatusThree) {
  if (OnWindows()) GTEST_SKIP() << "Windows has no SIGPIPE";
  const auto [killed, quiet] = RunIntoAClosedPipe(kShortStudy, false);
  EXPECT_TRUE(WIFSIGNALED(killed) && WTERMSIG(killed) == SIGPIPE) << killed;
  EXPECT_EQ(quiet, "");
  const auto [ended, message] = RunIntoAClosedPipe(kShortStudy, true);
  EXPECT_TRUE(WIFEXITED(ended) && WEXITSTATUS(ended) == 3) << ended;
  EXPECT_EQ(message, "perfektgas: could not write to standard output: Broken pipe\n");
}

// A summary in JSON Lines writes nothing until its group's last run; into
// a closed pipe it looks between its runs and ends as a run ends there,
// having written nothing. (That it ends long before its runs would is
// measured in bench/studies.) Before the first look, the runs of some
// 10^4 particles.
// Windows has no SIGPIPE: there the write at the group's end fails.
TEST(Study, ASummaryThatHasWrittenNothingYetEndsAtAClosedPipeAsARunDoes) {
  const std::vector<std::string> quiet_study = {
      "--summary", "--format=json", "--seed", "1..400", "1000", "1", "1", "1"};
  if (OnWindows()) {
    const auto [ended, message] = RunIntoAClosedPipe(quiet_study, false);
    EXPECT_TRUE(WIFEXITED(ended) && WEXITSTATUS(ended) == 3) << ended;
    EXPECT_EQ(message.rfind("perfektgas: could not write to standard output: ", 0), 0u) << message;
    return;
  }
  const auto [killed, quiet] = RunIntoAClosedPipe(quiet_study, false);
  EXPECT_TRUE(WIFSIGNALED(killed) && WTERMSIG(killed) == SIGPIPE) << killed;
  EXPECT_EQ(quiet, "");
  const auto [ended, message] = RunIntoAClosedPipe(quiet_study, true);
  EXPECT_TRUE(WIFEXITED(ended) && WEXITSTATUS(ended) == 3) << ended;
  EXPECT_EQ(message, "perfektgas: could not write to standard output: Broken pipe\n");
}

// Rows stream as their runs end, and a signal that ends the study leaves
// every row written whole.
TEST(Study, RowsComeAsTheRunsEndAndASignalLeavesEveryRowWhole) {
  if (OnWindows()) GTEST_SKIP() << "Windows has no SIGTERM to send";
  int out[2];
  if (pipe(out) != 0) throw std::runtime_error("pipe");
  std::vector<std::string> command = Command();
  // Far more runs than the test waits for: some 100 µs each, 100 s in all.
  for (const char *argument : {"--format=csv", "--seed", "1..1000000", "10", "1", "1", "1"}) {
    command.emplace_back(argument);
  }
  const std::vector<char *> argv = Argv(command);
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    if (dup2(out[1], 1) < 0) _exit(126);
    close(out[0]);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  close(out[1]);
  // The header and some rows, long before the study could end.
  std::string text;
  char chunk[4096];
  while (std::count(text.begin(), text.end(), '\n') < 20) {
    const ssize_t got = read(out[0], chunk, sizeof chunk);
    ASSERT_GT(got, 0) << text;
    text.append(chunk, static_cast<std::size_t>(got));
  }
  kill(pid, SIGTERM);
  text += ReadAll(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n');
  const std::vector<std::string> lines = LinesOf(text);
  EXPECT_LT(lines.size(), 1000001u);
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::vector<std::string> fields = Split(lines[i], ',');
    ASSERT_EQ(fields.size(), 8u) << lines[i];
    EXPECT_EQ(fields[0], std::to_string(i)) << lines[i];
  }
}

}  // namespace
