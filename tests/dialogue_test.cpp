// End to end: the built program run with piped input, its whole transcript,
// stderr and exit status checked. PERFEKTGAS_PROGRAM names the program;
// PERFEKTGAS_LAUNCHER, when set, runs it (wine for the Windows program, which
// PERFEKTGAS_WINDOWS=1 announces: other draws, CR LF and the pause prompt).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <poll.h>
#include <pty.h>
#include <termios.h>
#endif

#include "options.h"
#include "reference.h"

namespace {

const char *const kPrompts = "Input count of particles in vessel: \nInput size of vessel: \n";

bool OnWindows() {
  const char *const windows = std::getenv("PERFEKTGAS_WINDOWS");
  return windows != nullptr && std::string(windows) == "1";
}

std::vector<std::string> Command() {
  std::vector<std::string> command;
  if (const char *launcher = std::getenv("PERFEKTGAS_LAUNCHER"); launcher && *launcher) {
    command.emplace_back(launcher);
  }
  const char *const program = std::getenv("PERFEKTGAS_PROGRAM");
  command.emplace_back(program != nullptr ? program : "perfektgas");
  return command;
}

std::string Slurp(const std::string &path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

struct Outcome {
  std::string out;
  std::string err;
  int status = -1;  // exit status, or -1 when the program did not exit
};

// How the program is started.
struct Start {
  std::string input;                   // its standard input, from a file
  std::vector<std::string> arguments;  // after its name
  std::string out;                     // a file to create, or /dev/full; empty: one of its own
  enum class In { kText, kDirectory, kClosed } in = In::kText;
  rlim_t address_space = 0;  // the program's RLIMIT_AS, bytes; 0: none
};

Outcome RunProgram(const Start &run) {
  char dir[] = "/tmp/perfektgas-test-XXXXXX";
  if (mkdtemp(dir) == nullptr) throw std::runtime_error("mkdtemp");
  const std::string in = std::string(dir) + "/in", err = std::string(dir) + "/err";
  const bool own = run.out.empty();
  const std::string out = own ? std::string(dir) + "/out" : run.out;
  std::ofstream(in, std::ios::binary) << run.input;
  const std::string source = run.in == Start::In::kDirectory ? std::string(dir) : in;

  std::vector<std::string> command = Command();
  command.insert(command.end(), run.arguments.begin(), run.arguments.end());
  std::vector<char *> argv;
  for (std::string &word : command) argv.push_back(word.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    const int output = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int error = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (output < 0 || error < 0 || dup2(output, 1) < 0 || dup2(error, 2) < 0) _exit(126);
    close(output);
    close(error);
    close(0);
    if (run.in != Start::In::kClosed && open(source.c_str(), O_RDONLY) != 0) _exit(126);
    if (run.address_space != 0) {
      const rlimit limit{run.address_space, run.address_space};
      if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(126);
    }
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);

  Outcome outcome;
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (own) outcome.out = Slurp(out);
  outcome.err = Slurp(err);
  for (const std::string &file : {in, err}) unlink(file.c_str());
  if (own) unlink(out.c_str());
  rmdir(dir);
  return outcome;
}

// Runs the program with `input` as its standard input and `out` (a file to
// create, or /dev/full) as its standard output.
Outcome RunProgram(const std::string &input, std::string out = "") {
  Start run;
  run.input = input;
  run.out = std::move(out);
  return RunProgram(run);
}

// The draws of the platform's generator, unseeded.
std::function<int()> Generator() {
  if (OnWindows()) {
    // The Windows C runtime: x <- x * 214013 + 2531011 from 1, bits 16 to 30.
    return [x = std::uint32_t{1}]() mutable {
      x = x * 214013u + 2531011u;
      return static_cast<int>((x >> 16) & 0x7fff);
    };
  }
  std::srand(1);  // what an unseeded generator starts from
  return std::rand;
}

// Lines as the platform ends them: CR LF on Windows.
std::string Lines(const std::string &text) {
  if (!OnWindows()) return text;
  std::string crlf;
  for (const char ch : text) {
    if (ch == '\n') crlf += '\r';
    crlf += ch;
  }
  return crlf;
}

// A whole transcript as the platform writes it: Windows also prints a NaN
// without its sign and ends with the command processor's pause.
std::string AsWritten(std::string text) {
  if (!OnWindows()) return text;
  for (std::size_t at = text.find("-nan"); at != std::string::npos; at = text.find("-nan", at)) {
    text.erase(at, 1);
  }
  return Lines(text) + "Press any key to continue... ";
}

std::string Report(const std::string &pressure, const std::string &temperature,
                   const std::string &strokes) {
  return std::string(kPrompts) + "Pressure: " + pressure + "\nTemperature: " + temperature +
         "\nThe number of strokes of the gas particles: " + strokes + "\n";
}

// The transcript the reference evaluation predicts for `count` particles in
// a vessel given as the program reads it.
std::string Expected(std::int32_t count, const std::string &vessel) {
  std::istringstream extents(vessel);
  double a = 0, b = 0, c = 0;
  extents >> a >> b >> c;
  const reference::Report run = reference::Run(count, a, b, c, Generator());
  std::ostringstream p, t;
  p << run.P;
  t << run.T;
  return AsWritten(Report(p.str(), t.str(), std::to_string(run.nn)));
}

void ExpectSuccess(const std::string &input, const std::string &transcript) {
  const Outcome outcome = RunProgram(input);
  EXPECT_EQ(outcome.status, 0) << input;
  EXPECT_EQ(outcome.out, transcript) << input;
  EXPECT_EQ(outcome.err, "") << input;
}

// One particle, worked out by hand from the generator's first six values.
// glibc: 1804289383, 846930886, 1681692777, ... give v1 = (4, 7, 9); in a
// vessel of 10, t = 0.01 puts the particle at (0.04, 0.07, 0.09), whose
// length 0.1208 fails the wall guard, so P = 0 + 7 + 9 = 16. The Windows
// generator's 41, 18467, 6334, ... give v1 = (2, 8, 6), length 0.102 at
// t = 0.01, so P = 0 + 8 + 6 = 14. T = P * 1000 / (6.02 * 1.38), and the
// stroke count is |v1| / (4 sqrt 2 * 1000), below 1.
std::string OneParticle() {
  return OnWindows() ? AsWritten(Report("14", "1685.2", "0"))
                     : AsWritten(Report("16", "1925.95", "0"));
}

TEST(Dialogue, OneParticleOnOneLineOrMany) {
  for (const char *input :
       {"1 10 10 10\n", "1\n10\n10\n10\n", "  1\t10\n\n 10 10", "1 10 10 10 and more"}) {
    ExpectSuccess(input, OneParticle());
  }
}

TEST(Dialogue, OneParticleInAUnitVessel) {
  // Windows: P = 800 + 600, strokes sqrt(104) / (4 sqrt 2) = 1.8.
  // glibc: P = 700 + 900, strokes sqrt(146) / (4 sqrt 2) = 2.1.
  ExpectSuccess("1 1 1 1\n", OnWindows() ? AsWritten(Report("1400", "168.52", "1"))
                                         : AsWritten(Report("1600", "192.595", "2")));
}

TEST(Dialogue, NoParticlesHaveNoTemperature) {
  ExpectSuccess("0\n1 1 1\n", AsWritten(Report("0", "-nan", "0")));
}

TEST(Dialogue, TranscriptsEqualTheReferenceRun) {
  const char *const vessels[] = {"10 10 10", "1e1 +10 10.", "2.5 .5 1E-2", "100 200 300",
                                 "0 10 10",  "-3 4 5",      "0 0 0",       "1e-300 1 1"};
  for (const std::int32_t count : {2, 3, 10, 200, 1000}) {
    for (const char *vessel : vessels) {
      ExpectSuccess(std::to_string(count) + "\n" + vessel + "\n", Expected(count, vessel));
    }
  }
}

// Regression: every failed read went on with the value the stream left and
// ended with status 0; negative and huge counts aborted.
TEST(Dialogue, BadInputIsAnErrorWithNoReport) {
  const std::string count =
      "the count of particles must be a whole number from 0 to 2147483647, got ";
  const std::string extent =
      " extent must be a decimal number from -1.79769e+308 to 1.79769e+308, got ";
  const std::string first = "Input count of particles in vessel: \n";
  struct Case {
    const char *input;
    std::string message;
    std::string out;
  };
  const Case cases[] = {
      {"", count + "the end of input", first},
      {"abc 1 1 1", count + "\"abc\"", first},
      {"12.5 1 1 1", count + "\"12.5\"", first},
      {"1e3 1 1 1", count + "\"1e3\"", first},
      {"-5 1 1 1", count + "\"-5\"", first},
      {"2147483648 1 1 1", count + "\"2147483648\"", first},
      {"99999999999", count + "\"99999999999\"", first},
      {"\x1b[A", count + "\"\\x1B[A\"", first},
      {"2", "the vessel's first" + extent + "the end of input", kPrompts},
      {"2 10 10", "the vessel's third" + extent + "the end of input", kPrompts},
      {"2 ten 10 10", "the vessel's first" + extent + "\"ten\"", kPrompts},
      {"2 10 1,5 10", "the vessel's second" + extent + "\"1,5\"", kPrompts},
      {"2 10 10 inf", "the vessel's third" + extent + "\"inf\"", kPrompts},
      {"2 nan 10 10", "the vessel's first" + extent + "\"nan\"", kPrompts},
      {"2 0x10 10 10", "the vessel's first" + extent + "\"0x10\"", kPrompts},
      {"2 10abc 10 10", "the vessel's first" + extent + "\"10abc\"", kPrompts},
      {"2 1e999 10 10", "the vessel's first" + extent + "\"1e999\"", kPrompts},
      {"2 10 -1e400 10", "the vessel's second" + extent + "\"-1e400\"", kPrompts},
  };
  for (const Case &x : cases) {
    const Outcome outcome = RunProgram(x.input);
    EXPECT_EQ(outcome.status, 1) << x.input;
    EXPECT_EQ(outcome.err, Lines("perfektgas: " + x.message + "\n")) << x.input;
    EXPECT_EQ(outcome.out, Lines(x.out)) << x.input;
  }
}

// The program with another rand() in front of the C library's, which no
// reproduction follows, for the duration of a test.
class OtherRand {
 public:
  OtherRand() {
    if (OnWindows()) return;
    setenv("LD_PRELOAD", PERFEKTGAS_OTHER_RAND, 1);
    active_ = true;
  }
  ~OtherRand() {
    if (active_) unsetenv("LD_PRELOAD");
  }
  OtherRand(const OtherRand &) = delete;
  OtherRand &operator=(const OtherRand &) = delete;
  [[nodiscard]] bool Active() const { return active_; }

  // Its draws: the C standard's example generator.
  static std::function<int()> Draws() {
    return [x = std::uint32_t{1}]() mutable {
      x = x * 1103515245u + 12345u;
      return static_cast<int>((x >> 16) & 0x7fff);
    };
  }

 private:
  bool active_ = false;
};

// Regression: an unguarded reproduction of glibc's generator would print a
// plainly different gas for another rand().
TEST(Dialogue, AnotherRandGivesTheModelsRunForIt) {
  const OtherRand other;
  if (!other.Active()) GTEST_SKIP() << "no other rand() to put in front";
  for (const std::int32_t count : {1, 3, 200, 1000}) {
    for (const char *vessel : {"10 10 10", "-3 4 5", "1e9 1e9 1e9"}) {
      std::istringstream extents(vessel);
      double a = 0, b = 0, c = 0;
      extents >> a >> b >> c;
      const reference::Report run = reference::Run(count, a, b, c, OtherRand::Draws());
      std::ostringstream p, t;
      p << run.P;
      t << run.T;
      ExpectSuccess(std::to_string(count) + "\n" + vessel + "\n",
                    Report(p.str(), t.str(), std::to_string(run.nn)));
    }
  }
}

// The C library's own rand() needs no memory per particle and refuses no
// count; the model, for any other rand(), is refused up front when its
// arrays cannot fit.
TEST(Dialogue, ModelRunTooLargeForMemoryIsRefusedBeforeItStarts) {
  const OtherRand other;
  if (!other.Active()) GTEST_SKIP() << "no other rand() to put in front";
  const auto started = std::chrono::steady_clock::now();
  const Outcome outcome = RunProgram("2000000000 10 10 10\n");
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
  EXPECT_EQ(outcome.status, 2);
  EXPECT_EQ(outcome.err.rfind("perfektgas: a run of 2000000000 particles needs 192000000000 bytes "
                              "(178.8 GiB) of memory, but only ",
                              0),
            0u)
      << outcome.err;
  EXPECT_EQ(outcome.out, Lines("Input count of particles in vessel: \n"));
}

// Regression: output lost to a full disk was reported as success.
TEST(Dialogue, UnwritableOutputIsAnError) {
  if (OnWindows()) GTEST_SKIP() << "no /dev/full for the Windows program";
  const Outcome outcome = RunProgram("1 10 10 10\n", "/dev/full");
  EXPECT_EQ(outcome.status, 3);
  EXPECT_EQ(outcome.err, "perfektgas: could not write to standard output\n");
}

TEST(Dialogue, HelpAndVersionAnswerWithoutTheDialogue) {
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--help"}, Usage()},
      {{"-h"}, Usage()},
      {{"--version"}, std::string("perfektgas ") + PERFEKTGAS_VERSION + "\n"},
  };
  for (const auto &[arguments, text] : cases) {
    Start run;
    run.arguments = arguments;
    run.input = "1 10 10 10\n";
    const Outcome outcome = RunProgram(run);
    EXPECT_EQ(outcome.status, 0) << arguments[0];
    EXPECT_EQ(outcome.out, Lines(text)) << arguments[0];
    EXPECT_EQ(outcome.err, "") << arguments[0];
  }
}

// Regression: every argument was ignored and the dialogue started.
TEST(Dialogue, AnUnknownArgumentEndsTheProgramBeforeTheFirstPrompt) {
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--count=10"}, "\"--count=10\""},
      {{"10"}, "\"10\""},
      {{"--help", "-x"}, "\"-x\""},
  };
  for (const auto &[arguments, quoted] : cases) {
    Start run;
    run.arguments = arguments;
    run.input = "1 10 10 10\n";
    const Outcome outcome = RunProgram(run);
    EXPECT_EQ(outcome.status, 1) << quoted;
    EXPECT_EQ(outcome.out, "") << quoted;
    EXPECT_EQ(outcome.err,
              Lines("perfektgas: unknown argument " + quoted + "; see perfektgas --help\n"))
        << quoted;
  }
}

// Regression: standard input that could not be read was taken for its end.
TEST(Dialogue, UnreadableInputIsNotTheEndOfInput) {
  if (OnWindows()) GTEST_SKIP() << "the Windows program reads through Wine's files";
  const std::string count =
      "perfektgas: the count of particles must be a whole number from 0 to 2147483647, but "
      "standard input could not be read: ";
  const std::pair<Start::In, std::string> cases[] = {
      {Start::In::kDirectory, count + "Is a directory\n"},
      {Start::In::kClosed, count + "Bad file descriptor\n"},
  };
  for (const auto &[in, message] : cases) {
    Start run;
    run.in = in;
    const Outcome outcome = RunProgram(run);
    EXPECT_EQ(outcome.status, 1) << message;
    EXPECT_EQ(outcome.err, message);
    EXPECT_EQ(outcome.out, "Input count of particles in vessel: \n");
  }
}

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PERFEKTGAS_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define PERFEKTGAS_ASAN 1
#endif

bool AddressSpaceLimitable() {
#if defined(PERFEKTGAS_ASAN)
  return false;  // the sanitizer's shadow memory needs terabytes of it
#else
  return !OnWindows();
#endif
}

TEST(Dialogue, ArraysBeyondTheAddressSpaceAreAMemoryFailure) {
  if (!AddressSpaceLimitable()) GTEST_SKIP() << "no address space limit for this program";
  const OtherRand other;  // the model's arrays
  if (!other.Active()) GTEST_SKIP() << "no other rand() to put in front";
  Start run;
  run.input = "1000000 10 10 10\n";
  run.address_space = rlim_t{64} << 20;  // the arrays alone are 96 MB
  const Outcome outcome = RunProgram(run);
  EXPECT_EQ(outcome.status, 2);
  EXPECT_EQ(outcome.err,
            "perfektgas: could not obtain the 96000000 bytes of memory a run of 1000000 particles "
            "needs\n");
  EXPECT_EQ(outcome.out, "Input count of particles in vessel: \n");
}

// The fast evaluation needs no arrays: the same limit leaves it the same
// report, even with fewer worker threads than asked for.
TEST(Dialogue, TheFastEvaluationFitsWhereTheArraysDoNot) {
  if (!AddressSpaceLimitable()) GTEST_SKIP() << "no address space limit for this program";
  Start run;
  run.input = "1000000 10 10 10\n";
  const Outcome unlimited = RunProgram(run);
  run.address_space = rlim_t{64} << 20;
  const Outcome limited = RunProgram(run);
  EXPECT_EQ(limited.status, 0) << limited.err;
  EXPECT_EQ(limited.out, unlimited.out);
  EXPECT_NE(limited.out.find("Pressure: "), std::string::npos) << limited.out;
}

// Regression: memory that ran out while a token was read, or its message
// built, aborted the program with "terminate called ...".
TEST(Dialogue, MemoryRunningOutAnywhereIsAMemoryFailure) {
  if (!AddressSpaceLimitable()) GTEST_SKIP() << "no address space limit for this program";
  Start run;
  run.input = std::string(100000, '7');
  // Below some limit the dynamic loader cannot even map the program's
  // libraries (status 127); the least limit at which it can is found by
  // bisection, and from there, in small steps, memory runs out ever later,
  // until it no longer does.
  rlim_t loads = rlim_t{256} << 20;
  for (rlim_t fails = rlim_t{1} << 20; loads - fails > 4096;) {
    run.address_space = (fails + loads) / 2;
    (RunProgram(run).status == 127 ? fails : loads) = run.address_space;
  }
  const std::string read =
      "perfektgas: the count of particles must be a whole number from 0 to 2147483647, got "
      "\"7777777777777777777777777777777777777777...\" (more than 4096 characters)\n";
  int ran_out = 0;
  int refused = 0;
  for (run.address_space = loads; refused < 4; run.address_space += 4096) {
    ASSERT_LT(run.address_space, loads + (rlim_t{4} << 20)) << "no limit let the token be read";
    const Outcome outcome = RunProgram(run);
    if (outcome.status == 127) continue;
    const std::string at = "at " + std::to_string(run.address_space) + " bytes";
    if (outcome.status == 2) {
      EXPECT_EQ(outcome.err, "perfektgas: ran out of memory\n") << at;
      ++ran_out;
    } else {
      EXPECT_EQ(outcome.status, 1) << at << ": " << outcome.err;
      EXPECT_EQ(outcome.err, read) << at;
      ++refused;
    }
  }
  EXPECT_GT(ran_out, 0) << "memory never ran out between the loader and the end of the run";
}

#if defined(__linux__)
// Reads from the terminal's master side into `seen` until `done(seen)` or
// the program closes the terminal; true when done.
template <class Done>
bool ReadInto(int master, std::string &seen, Done done) {
  char chunk[256];
  while (!done(seen)) {
    pollfd ready{master, POLLIN, 0};
    if (poll(&ready, 1, 10000) <= 0) return false;
    const ssize_t got = read(master, chunk, sizeof chunk);
    if (got <= 0) return false;
    seen.append(chunk, static_cast<std::size_t>(got));
  }
  return true;
}

// Reads from the terminal's master side until `wanted` appears or the
// program closes the terminal.
std::string ReadUntil(int master, const std::string &wanted) {
  std::string seen;
  ReadInto(master, seen,
           [&](const std::string &text) { return text.find(wanted) != std::string::npos; });
  return seen;
}

// Starts the program on a new terminal of `columns` columns. The terminal
// echoes a typed control character as it is, not as "^C", which would
// stand on the line the test reads.
pid_t StartOnTerminal(int &master, unsigned short columns = 80) {
  const std::string program = Command().back();
  winsize size{};
  size.ws_row = 24;
  size.ws_col = columns;
  const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid == 0) {
    termios modes{};
    tcgetattr(STDIN_FILENO, &modes);
    modes.c_lflag &= ~static_cast<tcflag_t>(ECHOCTL);
    tcsetattr(STDIN_FILENO, TCSANOW, &modes);
    execl(program.c_str(), program.c_str(), static_cast<char *>(nullptr));
    _exit(127);
  }
  return pid;
}

void Type(int master, const std::string &text) {
  ASSERT_EQ(write(master, text.data(), text.size()), static_cast<ssize_t>(text.size()));
}

TEST(Dialogue, OnATerminalThePauseWaitsForEnter) {
  if (OnWindows()) GTEST_SKIP() << "the Windows pause is the command processor's";
  int master = -1;
  const pid_t pid = StartOnTerminal(master);
  ASSERT_GE(pid, 0);
  ReadUntil(master, "vessel: \r\n");
  const std::string line = "1 10 10 10 and more\n";
  ASSERT_EQ(write(master, line.data(), line.size()), static_cast<ssize_t>(line.size()));
  const std::string screen = ReadUntil(master, "Press Enter to continue . . .");
  EXPECT_NE(screen.find("Pressure: 16\r\n"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Press Enter to continue . . ."), std::string::npos) << screen;
  // The rest of the line with the extents is no answer: it still waits.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  int status = 0;
  EXPECT_EQ(waitpid(pid, &status, WNOHANG), 0) << "ended without Enter";
  ASSERT_EQ(write(master, "\n", 1), 1);
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  close(master);
}

// Regression: the shell's prompt went on on the pause's line.
TEST(Dialogue, TheEndOfInputAtThePauseEndsItsLine) {
  if (OnWindows()) GTEST_SKIP() << "the Windows pause is the command processor's";
  int master = -1;
  const pid_t pid = StartOnTerminal(master);
  ASSERT_GE(pid, 0);
  ReadUntil(master, "vessel: \r\n");
  Type(master, "1 10 10 10\n");
  ReadUntil(master, "Press Enter to continue . . .");
  Type(master, "\x04");  // Ctrl-D at the start of a line: the end of input
  const std::string rest = ReadUntil(master, "never written");
  EXPECT_EQ(rest, "\r\n");
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  close(master);
}
#endif

}  // namespace
