// End to end: the program's command line, its options and the run of the
// values given on it (see program.h for how the program is started).
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "program/options.h"
#include "support/program.h"
#include "support/reference.h"

namespace {

// Each a count and a vessel as a run takes them, four arguments.
std::vector<std::string> Values(std::int32_t count, const std::string &vessel) {
  std::vector<std::string> values{std::to_string(count)};
  std::istringstream extents(vessel);
  for (std::string extent; extents >> extent;) values.push_back(extent);
  return values;
}

template <class... Lists>
std::vector<std::string> Joined(const std::vector<std::string> &first, const Lists &...rest) {
  std::vector<std::string> joined = first;
  (joined.insert(joined.end(), rest.begin(), rest.end()), ...);
  return joined;
}

std::string Joined(const std::vector<std::string> &arguments) {
  std::string shown = "perfektgas";
  for (const std::string &argument : arguments) shown += " '" + argument + "'";
  return shown;
}

TEST(CommandLine, HelpAndVersionAnswerWithoutTheDialogue) {
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--help"}, Usage()},
      {{"-h"}, Usage()},
      {{"--he"}, Usage()},
      {{"--help", "10"}, Usage()},
      {{"--seed", "5", "--help", "1", "2", "3", "4"}, Usage()},
      {{"--version"}, VersionText()},
      {{"--vers"}, VersionText()},
      {{"--version", "--help"}, VersionText()},
  };
  for (const auto &[arguments, text] : cases) {
    Start run;
    run.arguments = arguments;
    run.input = "1 10 10 10\n";
    const Outcome outcome = RunProgram(run);
    EXPECT_EQ(outcome.status, 0) << Joined(arguments);
    EXPECT_EQ(outcome.out, AsWritten(text)) << Joined(arguments);
    EXPECT_EQ(outcome.err, "") << Joined(arguments);
  }
}

// Regression: every argument was ignored and the dialogue started. A usage
// error ends the program before anything is written, with no pause.
TEST(CommandLine, AUsageErrorEndsTheProgramBeforeAnythingIsWritten) {
  const std::string help = "; see perfektgas --help";
  const std::string seed = "the seed must be a whole number from 0 to 4294967295, got ";
  const std::string count = "a run takes the four values COUNT A B C, got ";
  const std::string late = "options come before the values COUNT A B C, got ";
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--count=10"}, "unknown option \"--count=10\""},
      {{"--help", "-x"}, "unknown option \"-x\""},
      {{"-v"}, "unknown option \"-v\""},
      {{"--version=2"}, "option \"--version=2\" takes no value"},
      {{"--seed"}, "option \"--seed\" needs a value"},
      {{"--seed", "-1", "1", "1", "1", "1"}, seed + "\"-1\""},
      {{"--seed=4294967296"}, seed + "\"4294967296\""},
      {{"--seed=12a"}, seed + "\"12a\""},
      {{"--seed", ""}, seed + "\"\""},
      {{"10"}, count + "1"},
      {{"1000", "10", "10"}, count + "3"},
      {{"1000", "10", "10", "10", "10"}, count + "5"},
      // An option after the values: they come before them.
      {{"1000", "--precise", "10", "10", "10"}, late + R"("--precise" after "1000")"},
      {{"1000", "10", "10", "10", "--precise"}, late + R"("--precise" after "10")"},
      {{"1000", "10", "10", "10", "-h"}, late + R"("-h" after "10")"},
      // An unknown character in a group of short options, named whole,
      // with the group it came from.
      {{"-h-"}, R"(unknown option "-" in "-h-")"},
      {{"-h\xc3\xa9"}, "unknown option \"\xc3\xa9\" in \"-h\xc3\xa9\""},
      {{"-\xc3\xa9"}, "unknown option \"-\xc3\xa9\""},
  };
  const std::string ending = help + "\n";
  for (const auto &[arguments, message] : cases) {
    Start run;
    run.arguments = arguments;
    run.input = "1 10 10 10\n";
    const Outcome outcome = RunProgram(run);
    EXPECT_EQ(outcome.status, 1) << Joined(arguments);
    EXPECT_EQ(outcome.out, "") << Joined(arguments);
    const std::string said = "perfektgas: " + message;
    EXPECT_EQ(outcome.err, Lines(said + ending)) << Joined(arguments);
  }
}

// The values on the command line print the three report lines and nothing
// else: no prompt, no pause.
TEST(CommandLine, ValuesGivenPrintOnlyTheReport) {
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"1000", "10", "10", "10"}, ReportOf(1000, "10 10 10", ProgramDraws())},
      {{"1000", "-1", "2", "0.5"}, ReportOf(1000, "-1 2 0.5", ProgramDraws())},
      {{"--", "1000", "-1", "2", "0.5"}, ReportOf(1000, "-1 2 0.5", ProgramDraws())},
      {{"--", "1", "10", "10", "10"}, ReportOf(1, "10 10 10", ProgramDraws())},
      {{"+3", "1e1", "10.", ".5"}, ReportOf(3, "10 10 0.5", ProgramDraws())},
      {{"0", "1", "1", "1"}, Report("0", "-nan", "0")},
      {{"200", "0", "10", "10"}, ReportOf(200, "0 10 10", ProgramDraws())},
  };
  for (const auto &[arguments, report] : cases) {
    Start run;
    run.arguments = arguments;
    run.input = "5 1 1 1\n";  // not read
    ExpectSuccess(RunProgram(run), AsWritten(report), Joined(arguments));
  }
  // Worked out by hand in the dialogue's tests for glibc's generator.
  if (!OnWindows()) {
    EXPECT_EQ(RunWith({"1", "10", "10", "10"}).out, Report("16", "1925.95", "0"));
  }
}

// A value given is checked as the same value typed is, message for
// message, and ends the run before it starts, with no report and no pause.
TEST(CommandLine, AValueGivenIsCheckedAsATypedOne) {
  struct Case {
    std::vector<std::string> values;
    std::string typed;  // the same values typed in the dialogue
  };
  const Case cases[] = {
      {{"abc", "1", "1", "1"}, "abc 1 1 1"},
      {{"12.5", "1", "1", "1"}, "12.5 1 1 1"},
      {{"2147483648", "1", "1", "1"}, "2147483648 1 1 1"},
      {{"--", "-5", "1", "1", "1"}, "-5 1 1 1"},  // after --, even -5 is a value
      {{"\xc3\xa9\x1b", "1", "1", "1"}, "\xc3\xa9\x1b 1 1 1"},
      {{"2", "ten", "1", "1"}, "2 ten 1 1"},
      {{"2", "1", "1e999", "1"}, "2 1 1e999 1"},
      {{"2", "1", "1", "nan"}, "2 1 1 nan"},
      {{std::string(5000, '7'), "1", "1", "1"}, std::string(5000, '7') + " 1 1 1"},
  };
  for (const Case &x : cases) {
    const Outcome given = RunWith(x.values);
    const Outcome typed = RunProgram(x.typed);
    EXPECT_EQ(given.status, 1) << Joined(x.values);
    EXPECT_EQ(given.out, "") << Joined(x.values);
    EXPECT_EQ(given.err, typed.err) << Joined(x.values);
    EXPECT_NE(given.err.find(", got \""), std::string::npos) << given.err;
  }
}

// An argument is one token, and nothing a stream would skip.
TEST(CommandLine, AValueIsOneWholeArgument) {
  const std::string count =
      "perfektgas: the count of particles must be a whole number from 0 to 2147483647, got ";
  const std::string extent =
      " extent must be a decimal number from -1.79769e+308 to 1.79769e+308, got ";
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"", "1", "1", "1"}, count + "\"\""},
      {{" 5", "1", "1", "1"}, count + "\" 5\""},
      {{"5 1", "1", "1", "1"}, count + "\"5 1\""},
      {{"5\n", "1", "1", "1"}, count + R"("5\x0A")"},
      {{"5", "1", "", "1"}, "perfektgas: the vessel's second" + extent + "\"\""},
      {{"5", "1", "1", "1\t"}, "perfektgas: the vessel's third" + extent + R"("1\x09")"},
      // A sign before a word for an infinity or a NaN is an extent's, not
      // an option's: it gets the extent's own message.
      {{"5", "-inf", "1", "1"}, "perfektgas: the vessel's first" + extent + "\"-inf\""},
      {{"5", "1", "-NaN", "1"}, "perfektgas: the vessel's second" + extent + "\"-NaN\""},
      {{"5", "1", "1", "-infinity"}, "perfektgas: the vessel's third" + extent + "\"-infinity\""},
      // Invisible, and so shown escaped: a zero width space, a no-break
      // space, a byte order mark.
      {{"1", "1", "1", "\xe2\x80\x8b"},
       "perfektgas: the vessel's third" + extent + R"("\xE2\x80\x8B")"},
      {{"1\xc2\xa0", "1", "1", "1"}, count + R"("1\xC2\xA0")"},
      {{"\xef\xbb\xbf"
        "1000",
        "1", "1", "1"},
       count + "\"\\xEF\\xBB\\xBF"
               "1000\""},
  };
  for (const auto &[arguments, message] : cases) {
    const Outcome outcome = RunWith(arguments);
    EXPECT_EQ(outcome.status, 1) << Joined(arguments);
    EXPECT_EQ(outcome.out, "") << Joined(arguments);
    EXPECT_EQ(outcome.err, Lines(message + "\n")) << Joined(arguments);
  }
}

// The gas of srand(S), to the bit of an evaluation of those draws, printed
// in full and in six digits, given and typed.
// The outcome without the closing pause of the Windows program. Wine's
// command processor now and then loses the pause's text when hundreds of
// runs follow one another (about once in two thousand here); a test about
// the report takes it off, and the dialogue's own tests check the pause.
Outcome WithoutPause(Outcome outcome) {
  const std::string pause = "Press any key to continue... ";
  const std::size_t at = outcome.out.size() - std::min(outcome.out.size(), pause.size());
  if (OnWindows() && outcome.out.compare(at, std::string::npos, pause) == 0) {
    outcome.out.erase(at);
  }
  return outcome;
}

TEST(CommandLine, ASeedDrawsTheGasOfSrandOfIt) {
  const char *const vessels[] = {"10 10 10", "2.5 .5 1E-2", "-3 4 5", "0 10 10", "1e-300 1 1"};
  for (const std::uint32_t seed : {0u, 1u, 2u, 12345u, 2147483648u, 4294967295u}) {
    for (const std::int32_t count : {1, 7, 300}) {
      for (const char *vessel : vessels) {
        for (const bool precise : {false, true}) {
          const std::vector<std::string> options =
              precise ? std::vector<std::string>{"--precise", "--seed", std::to_string(seed)}
                      : std::vector<std::string>{"--seed=" + std::to_string(seed)};
          const std::string report = ReportOf(count, vessel, ProgramDraws(seed), precise);
          const std::vector<std::string> given = Joined(options, Values(count, vessel));
          ExpectSuccess(RunWith(given), AsWritten(report), Joined(given));
          Start typed;
          typed.arguments = options;
          typed.input = std::to_string(count) + "\n" + vessel + "\n";
          ExpectSuccess(WithoutPause(RunProgram(typed)), AsWritten(kPrompts + report), typed.input);
        }
      }
    }
  }
}

// Without a seed the gas is the unseeded one, the gas of srand(1), and
// --precise shows the very doubles of it.
TEST(CommandLine, PreciseShowsTheUnseededGasInFull) {
  for (const std::int32_t count : {0, 1, 2, 10, 200, 1000}) {
    for (const char *vessel : {"10 10 10", "100 200 300", "0 10 10", "0 0 0", "1e300 1e300 1e-5"}) {
      const std::vector<std::string> given = Joined({"--precise"}, Values(count, vessel));
      ExpectSuccess(RunWith(given), AsWritten(ReportOf(count, vessel, ProgramDraws(), true)),
                    Joined(given));
    }
  }
  // Both forms of a report of 1000 particles, side by side.
  const Outcome six = RunWith(Values(1000, "10 10 10"));
  const Outcome full = RunWith({"--precise", "1000", "10", "10", "10"});
  EXPECT_EQ(six.out, RunWith({"--seed", "1", "1000", "10", "10", "10"}).out);
  EXPECT_NE(six.out, full.out);
}

// The seeds that give one gas: glibc takes 0 for 1, and the Windows C
// library keeps only the low 31 bits of its state's top that rand() shows.
TEST(CommandLine, SeedsThatGiveOneGas) {
  const std::vector<std::string> run = Values(300, "10 10 10");
  const auto same = OnWindows() ? std::pair<std::string, std::string>{"5", "2147483653"}
                                : std::pair<std::string, std::string>{"0", "1"};
  const Outcome first = RunWith(Joined({"--precise", "--seed", same.first}, run));
  const Outcome second = RunWith(Joined({"--precise", "--seed", same.second}, run));
  EXPECT_EQ(first.status, 0);
  EXPECT_EQ(first.out, second.out);
  EXPECT_NE(first.out, RunWith(Joined({"--precise", "--seed", "2"}, run)).out);
}

// For a rand() no reproduction follows, a seed is srand(S) too: the model
// draws from it, with nothing of what the recognition took.
TEST(CommandLine, ASeedSeedsAnotherRandToo) {
  const OtherRand other;
  if (!other.Active()) GTEST_SKIP() << "no other rand() to put in front";
  for (const std::uint32_t seed : {1u, 7u, 4294967295u}) {
    for (const std::int32_t count : {1, 200}) {
      const std::vector<std::string> given =
          Joined({"--precise", "--seed", std::to_string(seed)}, Values(count, "10 10 10"));
      ExpectSuccess(RunWith(given), ReportOf(count, "10 10 10", OtherRand::Draws(seed), true),
                    Joined(given));
    }
  }
}

// Regression: output lost to a full disk was reported as success, and then
// without the reason.
TEST(CommandLine, UnwritableOutputNamesTheReason) {
  if (OnWindows()) GTEST_SKIP() << "no /dev/full for the Windows program";
  for (const std::vector<std::string> &arguments :
       {std::vector<std::string>{}, Values(1, "10 10 10"), std::vector<std::string>{"--help"}}) {
    Start run;
    run.arguments = arguments;
    run.input = "1 10 10 10\n";
    run.out = "/dev/full";
    const Outcome outcome = RunProgram(run);
    EXPECT_EQ(outcome.status, 3) << Joined(arguments);
    EXPECT_EQ(outcome.err,
              "perfektgas: could not write to standard output: No space left on device\n")
        << Joined(arguments);
  }
}

// The program's wait status with its standard output a pipe already closed
// at the other end, SIGPIPE ignored or not, and what it wrote on stderr.
std::pair<int, std::string> IntoAClosedPipe(bool ignore) {
  int out[2];
  int err[2];
  if (pipe(out) != 0 || pipe(err) != 0) throw std::runtime_error("pipe");
  close(out[0]);
  std::vector<std::string> command = Joined(Command(), Values(1, "10 10 10"));
  const std::vector<char *> argv = Argv(command);
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    // An ignored signal stays ignored across exec.
    std::signal(SIGPIPE, ignore ? SIG_IGN : SIG_DFL);
    if (dup2(out[1], 1) < 0 || dup2(err[1], 2) < 0) _exit(126);
    close(err[0]);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  close(out[1]);
  close(err[1]);
  const std::string message = ReadAll(err[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return {status, message};
}

TEST(CommandLine, AClosedPipeEndsTheProgramBySigpipeOrWithStatusThree) {
  if (OnWindows()) GTEST_SKIP() << "Windows has no SIGPIPE";
  const auto [killed, quiet] = IntoAClosedPipe(false);
  EXPECT_TRUE(WIFSIGNALED(killed) && WTERMSIG(killed) == SIGPIPE) << killed;
  EXPECT_EQ(quiet, "");
  const auto [ended, message] = IntoAClosedPipe(true);
  EXPECT_TRUE(WIFEXITED(ended) && WEXITSTATUS(ended) == 3) << ended;
  EXPECT_EQ(message, "perfektgas: could not write to standard output: Broken pipe\n");
}

// The report of the run the tests of a cut report make, as written.
const std::vector<std::string> kCutRun = Values(1000, "10 10 10");
std::string CutReport() { return AsWritten(ReportOf(1000, "10 10 10", ProgramDraws())); }

// What the program says when the system took `went` bytes of a report of
// `size` and then refused the rest for `reason`.
std::string CutMessage(std::size_t went, std::size_t size, const std::string &reason) {
  std::string message = "perfektgas: could not write to standard output: " + reason;
  if (went > 0) {
    message += "; the report there is incomplete: " + std::to_string(went) + " of its " +
               std::to_string(size) + " bytes were written";
  }
  return Lines(message + "\n");
}

// Up to `most` bytes of the file at `path` from `offset` on.
std::string ReadAt(const std::string &path, off_t offset, std::size_t most) {
  std::string text(most, '\0');
  const int file = open(path.c_str(), O_RDONLY);
  const ssize_t got = file < 0 ? -1 : pread(file, text.data(), most, offset);
  if (file >= 0) close(file);
  text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  return text;
}

// The reason the system gave in a message of CutMessage's form. Windows
// gives its own, in the user's language: a unit test of the Windows build
// checks it against FormatMessage's text; here it must be there, be one
// for all cases of a test, and be no "Invalid argument", which is all the
// C runtime would say of some. Elsewhere it is `linux`, strerror's text.
std::string ReasonOf(const std::string &message, const std::string &linux_reason,
                     std::string &windows_reason) {
  if (!OnWindows()) return linux_reason;
  const std::string start = "perfektgas: could not write to standard output: ";
  if (message.rfind(start, 0) != 0) return "(no reason found)";
  const std::string rest = message.substr(start.size());
  const std::string reason = rest.substr(0, std::min(rest.find("; "), rest.find('\r')));
  if (windows_reason.empty()) windows_reason = reason;
  EXPECT_NE(reason, "Invalid argument");
  EXPECT_NE(reason, "");
  return windows_reason;
}

// The program run on kCutRun with its standard output `path` opened for
// appending, as `>>` opens it; `arrange` runs first in the child, and ends
// it with status 125 where it cannot. Standard error is a pipe, so that no
// limit set for the output limits the message.
Outcome AppendingTo(const std::string &path, const std::function<bool()> &arrange) {
  int err[2];
  if (pipe(err) != 0) throw std::runtime_error("pipe");
  std::vector<std::string> command = Joined(Command(), kCutRun);
  const std::vector<char *> argv = Argv(command);
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    close(err[0]);
    if (!arrange()) _exit(125);
    const int out = open(path.c_str(), O_WRONLY | O_APPEND);
    const int in = open("/dev/null", O_RDONLY);
    if (out < 0 || in < 0 || dup2(out, 1) < 0 || dup2(err[1], 2) < 0 || dup2(in, 0) < 0) {
      _exit(126);
    }
    execvp(argv[0], argv.data());
    _exit(127);
  }
  close(err[1]);
  Outcome outcome;
  outcome.err = ReadAll(err[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return outcome;
}

// A file whose size limit falls at several offsets of the report: what the
// system took of it stays in the file, after what was there, and the
// message says the report is incomplete and how much went. The limit acts
// as a full disk does on a write: it takes what fits and refuses the rest.
TEST(CommandLine, AReportCutShortByTheSystemIsSaidToBeIncomplete) {
  const std::string report = CutReport();
  const std::size_t size = report.size();
  const std::size_t first_line = report.find('\n') + 1;
  // Before the report: another writer's line, then a hole, so that the
  // limit lies far beyond any file that Wine writes for itself.
  const std::string before = "another writer's line\n";
  constexpr off_t kBefore = off_t{1} << 30;
  char dir[] = "/tmp/perfektgas-cut-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string path = std::string(dir) + "/out";
  std::string windows;  // the reason Windows gives, the same each time
  for (const std::size_t room : {std::size_t{0}, std::size_t{1}, first_line - 1, first_line,
                                 first_line + 3, size - 1, size, size + 10}) {
    const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(file, 0);
    ASSERT_EQ(write(file, before.data(), before.size()), static_cast<ssize_t>(before.size()));
    ASSERT_EQ(ftruncate(file, kBefore), 0);
    close(file);
    const Outcome outcome = AppendingTo(path, [room] {
      // Beyond the limit a write fails with EFBIG, once SIGXFSZ no longer
      // ends the program; an ignored signal stays ignored across exec.
      const rlim_t limit = static_cast<rlim_t>(kBefore) + room;
      const rlimit rlimit_value{limit, limit};
      return std::signal(SIGXFSZ, SIG_IGN) != SIG_ERR &&
             setrlimit(RLIMIT_FSIZE, &rlimit_value) == 0;
    });
    const std::size_t went = std::min(room, size);
    struct stat after {};
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_size, kBefore + static_cast<off_t>(went)) << room;
    EXPECT_EQ(ReadAt(path, 0, before.size()), before) << room;
    EXPECT_EQ(ReadAt(path, kBefore, size + 10), report.substr(0, went)) << room;
    if (went == size) {
      EXPECT_EQ(outcome.status, 0) << room;
      EXPECT_EQ(outcome.err, "") << room;
    } else {
      EXPECT_EQ(outcome.status, 3) << room;
      EXPECT_EQ(outcome.err,
                CutMessage(went, size, ReasonOf(outcome.err, "File too large", windows)))
          << room;
    }
    unlink(path.c_str());
  }
  rmdir(dir);
}

// A disk that fills up during the report, as a tmpfs of one page (4 KiB)
// does: its file already holds all but `room` bytes of the page. The test
// takes a mount namespace of its own for the tmpfs, which needs root.
TEST(CommandLine, AReportCutByAFullDiskIsSaidToBeIncomplete) {
  const std::string report = CutReport();
  const std::size_t size = report.size();
  constexpr std::size_t kPage = 4096;
  ASSERT_EQ(unshare(CLONE_NEWNS), 0) << "a mount namespace of its own needs root";
  // Nothing mounted here is seen outside.
  ASSERT_EQ(mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0);
  char dir[] = "/tmp/perfektgas-disk-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  ASSERT_EQ(mount("tmpfs", dir, "tmpfs", 0, "size=4k"), 0);
  const std::string path = std::string(dir) + "/out";
  std::string windows;  // the reason Windows gives, the same each time
  // 4,076 bytes before: the report's first line and two bytes of the next fit.
  for (const std::size_t room : {std::size_t{0}, std::size_t{20}, size - 1, size}) {
    const std::string before(kPage - room, 'x');
    {
      const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ASSERT_GE(file, 0);
      ASSERT_EQ(write(file, before.data(), before.size()), static_cast<ssize_t>(before.size()));
      close(file);
    }
    const Outcome outcome = AppendingTo(path, [] { return true; });
    const std::string written = Slurp(path);
    const std::size_t went = std::min(room, size);
    EXPECT_EQ(written, before + report.substr(0, went)) << room;
    if (went == size) {
      EXPECT_EQ(outcome.status, 0) << room;
      EXPECT_EQ(outcome.err, "") << room;
    } else {
      EXPECT_EQ(outcome.status, 3) << room;
      const std::string reason = ReasonOf(outcome.err, "No space left on device", windows);
      EXPECT_EQ(outcome.err, CutMessage(went, size, reason)) << room;
    }
    unlink(path.c_str());
  }
  // Lazily: under Wine, the wineserver the runs started may still hold the
  // file open for a moment after them.
  EXPECT_EQ(umount2(dir, MNT_DETACH), 0);
  rmdir(dir);
}

// Whether a thread of process `pid` waits in the kernel to write to a pipe.
bool WaitsToWriteToAPipe(pid_t pid) {
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  DIR *const dir = opendir(tasks.c_str());
  if (dir == nullptr) return false;
  bool waits = false;
  for (const dirent *task = readdir(dir); task != nullptr && !waits; task = readdir(dir)) {
    const std::string wchan = Slurp(tasks + "/" + task->d_name + "/wchan");
    waits = wchan.find("pipe_write") != std::string::npos;
  }
  closedir(dir);
  return waits;
}

// A pipe with room for less than the report, closed by its reader while the
// program waits to write: the reader finds nothing of the report, the
// report being one write that a pipe takes whole or not at all, and the
// program says why it could not write, with status 3.
TEST(CommandLine, APipeClosedWhileTheReportWaitsGetsNoneOfIt) {
  const std::string report = CutReport();
  const std::size_t first_line = report.find('\n') + 1;
  constexpr int kPipe = 4096;  // bytes a pipe holds, at least one page
  std::string windows;         // the reason Windows gives, the same each time
  // Room for the first line, or for none of it.
  for (const std::size_t room : {std::size_t{0}, first_line + 2, report.size() - 1}) {
    int out[2];
    int err[2];
    ASSERT_EQ(pipe(out), 0);
    ASSERT_EQ(pipe(err), 0);
    ASSERT_EQ(fcntl(out[1], F_SETPIPE_SZ, kPipe), kPipe);
    const std::string before(kPipe - room, 'x');
    ASSERT_EQ(write(out[1], before.data(), before.size()), static_cast<ssize_t>(before.size()));
    std::vector<std::string> command = Joined(Command(), kCutRun);
    const std::vector<char *> argv = Argv(command);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      std::signal(SIGPIPE, SIG_IGN);
      if (dup2(out[1], 1) < 0 || dup2(err[1], 2) < 0) _exit(126);
      close(out[0]);
      close(err[0]);
      execvp(argv[0], argv.data());
      _exit(127);
    }
    close(out[1]);
    close(err[1]);
    // The program blocks in its write, since the pipe is never read; a
    // program that ended without writing ends the wait too.
    int status = 0;
    bool ended = false;
    while (!WaitsToWriteToAPipe(pid) && !ended) {
      ended = waitpid(pid, &status, WNOHANG) == pid;
      usleep(10000);
    }
    ASSERT_FALSE(ended) << "the program ended before it wrote, status " << status;
    // How much the pipe holds now, then the reader gone. Counted, not read:
    // reading would make room, and the waiting write would go through.
    int held = 0;
    ASSERT_EQ(ioctl(out[0], FIONREAD, &held), 0);
    close(out[0]);
    const std::string message = ReadAll(err[0]);
    waitpid(pid, &status, 0);
    EXPECT_EQ(held, static_cast<int>(before.size())) << room;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << status;
    EXPECT_EQ(message, CutMessage(0, report.size(), ReasonOf(message, "Broken pipe", windows)))
        << room;
  }
}

}  // namespace
