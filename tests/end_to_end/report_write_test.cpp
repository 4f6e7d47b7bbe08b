// End to end: the report written where the system takes less of it than
// all, or none: a full disk, a file's size limit, a pipe closed before or
// while the program writes to it (see program.h for how the program is
// started).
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
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "support/arguments.h"
#include "support/program.h"

namespace {

// Regression: output lost to a full disk was reported as success, and then
// without the reason.
TEST(ReportWrite, UnwritableOutputNamesTheReason) {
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

TEST(ReportWrite, AClosedPipeEndsTheProgramBySigpipeOrWithStatusThree) {
  if (OnWindows()) GTEST_SKIP() << "Windows has no SIGPIPE";
  const auto [killed, quiet] = RunIntoAClosedPipe(Values(1, "10 10 10"), false);
  EXPECT_TRUE(WIFSIGNALED(killed) && WTERMSIG(killed) == SIGPIPE) << killed;
  EXPECT_EQ(quiet, "");
  const auto [ended, message] = RunIntoAClosedPipe(Values(1, "10 10 10"), true);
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
TEST(ReportWrite, AReportCutShortByTheSystemIsSaidToBeIncomplete) {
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
TEST(ReportWrite, AReportCutByAFullDiskIsSaidToBeIncomplete) {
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
TEST(ReportWrite, APipeClosedWhileTheReportWaitsGetsNoneOfIt) {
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
