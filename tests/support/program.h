// End-to-end test helpers: the built program started with a standard input,
// arguments and limits of the test's choosing, its output, stderr and exit
// status collected. PERFEKTGAS_PROGRAM names the program; the words of
// PERFEKTGAS_EMULATOR, when set, go before it (qemu for a cross-built one);
// PERFEKTGAS_LAUNCHER, when set, runs it (wine for the Windows program,
// which PERFEKTGAS_WINDOWS=1 announces: other draws, CR LF and the pause
// prompt).
#ifndef PERFEKTGAS_TESTS_PROGRAM_H
#define PERFEKTGAS_TESTS_PROGRAM_H

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "support/memory_group.h"
#include "support/reference.h"

inline const char *const kPrompts =
    "Input count of particles in vessel: \nInput size of vessel: \n";

inline bool OnWindows() {
  const char *const windows = std::getenv("PERFEKTGAS_WINDOWS");
  return windows != nullptr && std::string(windows) == "1";
}

// The words that start the program: the launcher, the emulator's words,
// the program.
inline std::vector<std::string> Command() {
  std::vector<std::string> command;
  if (const char *launcher = std::getenv("PERFEKTGAS_LAUNCHER"); launcher && *launcher) {
    command.emplace_back(launcher);
  }
  if (const char *emulator = std::getenv("PERFEKTGAS_EMULATOR"); emulator != nullptr) {
    std::istringstream words(emulator);
    for (std::string word; words >> word;) command.push_back(word);
  }
  const char *const program = std::getenv("PERFEKTGAS_PROGRAM");
  command.emplace_back(program != nullptr ? program : "perfektgas");
  return command;
}

// True when the program runs under an emulator (PERFEKTGAS_EMULATOR holds
// a word).
inline bool Emulated() {
  const char *const emulator = std::getenv("PERFEKTGAS_EMULATOR");
  return emulator != nullptr && std::string(emulator).find_first_not_of(" \t") != std::string::npos;
}

// Command() and then `arguments`, as execv wants them; the strings must
// outlive the pointers.
inline std::vector<char *> Argv(std::vector<std::string> &words) {
  std::vector<char *> argv;
  argv.reserve(words.size());
  for (std::string &word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  return argv;
}

// Everything that can be read from `fd` until its end, then `fd` closed.
inline std::string ReadAll(int fd) {
  std::string text;
  char chunk[4096];
  for (ssize_t got = 0; (got = read(fd, chunk, sizeof chunk)) > 0;) {
    text.append(chunk, static_cast<std::size_t>(got));
  }
  close(fd);
  return text;
}

inline std::string Slurp(const std::string &path) {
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
  // The program's address space, bytes; 0: no limit. Natively its
  // RLIMIT_AS. qemu ignores the RLIMIT_AS of the program it runs and needs
  // far more for itself, so there the emulated program's address space is
  // reserved at that size instead (QEMU_RESERVED_VA).
  rlim_t address_space = 0;
  // Its data limit (RLIMIT_DATA), bytes; 0: none. Like the stack limit,
  // natively set by the child that starts it. qemu ignores the data and
  // stack limits an emulated program sets (this test's child is one) but
  // hands the program the host's: there the host's prlimit sets them on
  // the emulator, whose own memory counts against them too.
  rlim_t data = 0;
  // Its stack limit (RLIMIT_STACK), bytes; 0: as inherited.
  rlim_t stack = 0;
  // Its environment empty but for `environment`, not inherited: for
  // limits the environment's bytes count against, such as RLIMIT_STACK.
  bool bare = false;
  // Variables set in its environment, besides those it inherits.
  std::vector<std::pair<std::string, std::string>> environment;
  // A memory control group it runs in; none when null.
  const MemoryGroup *memory_group = nullptr;
  // Its processor time, seconds (RLIMIT_CPU): a guard against a hang, far
  // beyond what the run needs, that ends it by SIGXCPU rather than let a
  // test wait for ever; 0: no limit.
  rlim_t cpu_seconds = 0;
};

// `err` without the lines Wine itself writes when one of the program's
// threads loses its connection to the Wine server as the process ends
// ("wine client error:548: sendmsg: Bad file descriptor"): about one run in
// a hundred beside stress-ng --cpu 15, with this program and the ones
// before it alike. They are Wine's, not the program's.
inline std::string WithoutWinesOwnLines(const std::string &err) {
  if (!OnWindows()) return err;
  std::string kept;
  std::size_t start = 0;
  while (start < err.size()) {
    std::size_t end = err.find('\n', start);
    end = end == std::string::npos ? err.size() : end + 1;
    if (err.compare(start, 18, "wine client error:") != 0) kept.append(err, start, end - start);
    start = end;
  }
  return kept;
}

inline Outcome RunOnce(const Start &run) {
  char dir[] = "/tmp/perfektgas-test-XXXXXX";
  if (mkdtemp(dir) == nullptr) throw std::runtime_error("mkdtemp");
  const std::string in = std::string(dir) + "/in";
  const std::string err = std::string(dir) + "/err";
  const bool own = run.out.empty();
  const std::string out = own ? std::string(dir) + "/out" : run.out;
  std::ofstream(in, std::ios::binary) << run.input;
  const std::string source = run.in == Start::In::kDirectory ? std::string(dir) : in;

  std::vector<std::string> command;
  if (Emulated() && (run.data != 0 || run.stack != 0)) {
    command.emplace_back("/usr/bin/prlimit");
    for (const auto &[option, limit] : {std::pair{"--data=", run.data}, {"--stack=", run.stack}}) {
      if (limit != 0) command.push_back(option + std::to_string(limit));
    }
  }
  for (std::string &word : Command()) command.push_back(std::move(word));
  command.insert(command.end(), run.arguments.begin(), run.arguments.end());
  const std::vector<char *> argv = Argv(command);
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
    if (run.bare && clearenv() != 0) _exit(126);
    for (const auto &[name, value] : run.environment) {
      if (setenv(name.c_str(), value.c_str(), 1) != 0) _exit(126);
    }
    if (run.memory_group != nullptr && !run.memory_group->Join()) _exit(126);
    if (run.cpu_seconds != 0) {
      const rlimit limit{run.cpu_seconds, run.cpu_seconds};
      if (setrlimit(RLIMIT_CPU, &limit) != 0) _exit(126);
    }
    if (run.address_space != 0 && Emulated()) {
      const std::string size = std::to_string(run.address_space);
      if (setenv("QEMU_RESERVED_VA", size.c_str(), 1) != 0) _exit(126);
    } else if (run.address_space != 0) {
      const rlimit limit{run.address_space, run.address_space};
      if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(126);
    }
    if (run.data != 0 && !Emulated()) {
      const rlimit limit{run.data, run.data};
      if (setrlimit(RLIMIT_DATA, &limit) != 0) _exit(126);
    }
    if (run.stack != 0 && !Emulated()) {
      const rlimit limit{run.stack, run.stack};
      if (setrlimit(RLIMIT_STACK, &limit) != 0) _exit(126);
    }
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);

  Outcome outcome;
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (own) outcome.out = Slurp(out);
  outcome.err = WithoutWinesOwnLines(Slurp(err));
  for (const std::string &file : {in, err}) unlink(file.c_str());
  if (own) unlink(out.c_str());
  rmdir(dir);
  return outcome;
}

// Runs the program as `run` says. Now and then Wine fails to start the
// Windows program at all and ends with status 1 and not a byte written,
// nor a word of its own on stderr; the program itself never ends so (every
// failure has its message). This happens on a prefix already set up by
// wineboot, so it is not the failure of a new prefix that the build's
// setting up of its prefix prevents: once in 4627 runs (nine runs of the
// end-to-end tests, three at a time, beside stress-ng --cpu 4). Such a run
// is started again, a few times at most.
inline Outcome RunProgram(const Start &run) {
  Outcome outcome = RunOnce(run);
  for (int again = 0; again < 3 && OnWindows() && outcome.status == 1 && outcome.out.empty() &&
                      outcome.err.empty();
       ++again) {
    outcome = RunOnce(run);
  }
  return outcome;
}

// Runs the program with `input` as its standard input and `out` (a file to
// create, or /dev/full) as its standard output.
inline Outcome RunProgram(const std::string &input, std::string out = "") {
  Start run;
  run.input = input;
  run.out = std::move(out);
  return RunProgram(run);
}

// Runs the program with `arguments` and no input.
inline Outcome RunWith(std::vector<std::string> arguments) {
  Start run;
  run.arguments = std::move(arguments);
  return RunProgram(run);
}

// The program's wait status, and what it wrote on stderr, when it runs
// with `arguments` and its standard output a pipe already closed at the
// other end, as by a `head` that ended at once; SIGPIPE ignored or not.
inline std::pair<int, std::string> RunIntoAClosedPipe(const std::vector<std::string> &arguments,
                                                      bool ignore_sigpipe) {
  int out[2];
  int err[2];
  if (pipe(out) != 0 || pipe(err) != 0) throw std::runtime_error("pipe");
  close(out[0]);
  std::vector<std::string> command = Command();
  command.insert(command.end(), arguments.begin(), arguments.end());
  const std::vector<char *> argv = Argv(command);
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    // An ignored signal stays ignored across exec.
    std::signal(SIGPIPE, ignore_sigpipe ? SIG_IGN : SIG_DFL);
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

// The draws of the platform's generator after srand(seed); the unseeded
// generator starts as srand(1) does.
inline std::function<int()> ProgramDraws(std::uint32_t seed = 1) {
  if (OnWindows()) {
    // The Windows C runtime: x <- x * 214013 + 2531011 from the seed, bits 16 to 30.
    return [x = seed]() mutable {
      x = x * 214013u + 2531011u;
      return static_cast<int>((x >> 16) & 0x7fff);
    };
  }
  std::srand(seed);
  return std::rand;
}

// Lines as the platform ends them: CR LF on Windows.
inline std::string Lines(const std::string &text) {
  if (!OnWindows()) return text;
  std::string crlf;
  for (const char ch : text) {
    if (ch == '\n') crlf += '\r';
    crlf += ch;
  }
  return crlf;
}

// The text with every NaN written without its sign. The sign of a NaN is
// the processor's (ARM's default NaN is positive, x86's negative) and the
// Windows program never writes it, so a test takes "nan" and "-nan" alike.
inline std::string NanUnsigned(std::string text) {
  for (std::size_t at = text.find("-nan"); at != std::string::npos; at = text.find("-nan", at)) {
    text.erase(at, 1);
  }
  return text;
}

// Output as the platform writes it: CR LF line ends on Windows.
inline std::string AsWritten(const std::string &text) { return Lines(text); }

// A whole dialogue as the platform writes it: Windows ends it with the
// command processor's pause.
inline std::string DialogueAsWritten(const std::string &text) {
  return OnWindows() ? Lines(text) + "Press any key to continue... " : text;
}

// The three report lines.
inline std::string Report(const std::string &pressure, const std::string &temperature,
                          const std::string &strokes) {
  return "Pressure: " + pressure + "\nTemperature: " + temperature +
         "\nThe number of strokes of the gas particles: " + strokes + "\n";
}

// A double as the program writes it: by default as the stream writes it, or
// precise, in the shortest form that reads back to it; a NaN or an infinity
// as the stream writes it either way.
inline std::string Written(double value, bool precise) {
  if (precise && std::isfinite(value)) {
    char digits[64];
    return {digits, std::to_chars(std::begin(digits), std::end(digits), value).ptr};
  }
  std::ostringstream text;
  text << value;
  return text.str();
}

// The report lines of a run by the reference evaluation.
inline std::string Report(const reference::Report &run, bool precise = false) {
  return Report(Written(run.P, precise), Written(run.T, precise), std::to_string(run.nn));
}

// The three extents of a vessel given as the program reads it.
struct Vessel {
  double a = 0, b = 0, c = 0;
  explicit Vessel(const std::string &text) {
    std::istringstream extents(text);
    extents >> a >> b >> c;
  }
};

// The report the reference evaluation gives for `count` particles in a
// vessel given as the program reads it, drawn by `draw`.
inline std::string ReportOf(std::int32_t count, const std::string &vessel,
                            const std::function<int()> &draw, bool precise = false) {
  const Vessel extents(vessel);
  return Report(reference::Run(count, extents.a, extents.b, extents.c, draw), precise);
}

// Expects the outcome to be a success with `out` written, NaNs taken with
// or without their sign.
inline void ExpectSuccess(const Outcome &outcome, const std::string &out,
                          const std::string &context) {
  EXPECT_EQ(outcome.status, 0) << context;
  EXPECT_EQ(NanUnsigned(outcome.out), NanUnsigned(out)) << context;
  EXPECT_EQ(outcome.err, "") << context;
}

// The program with another rand() in front of the C library's, which no
// reproduction follows, for the duration of a test.
class OtherRand {
 public:
  // Under an emulator the variable has to reach the emulated program, not
  // the emulator: qemu's user mode passes on what QEMU_SET_ENV sets.
  OtherRand() : variable_(Emulated() ? "QEMU_SET_ENV" : "LD_PRELOAD") {
    if (OnWindows()) return;
    const std::string preload = PERFEKTGAS_OTHER_RAND;
    setenv(variable_, (Emulated() ? "LD_PRELOAD=" + preload : preload).c_str(), 1);
    active_ = true;
  }
  ~OtherRand() {
    if (active_) unsetenv(variable_);
  }
  OtherRand(const OtherRand &) = delete;
  OtherRand &operator=(const OtherRand &) = delete;
  [[nodiscard]] bool Active() const { return active_; }

  // Its draws after srand(seed): the C standard's example generator.
  static std::function<int()> Draws(std::uint32_t seed = 1) {
    return [x = seed]() mutable {
      x = x * 1103515245u + 12345u;
      return static_cast<int>((x >> 16) & 0x7fff);
    };
  }

 private:
  const char *variable_;
  bool active_ = false;
};

#endif
