// Test helpers: the built program at a terminal, started as program.h
// starts it. Two kinds of terminal:
//   - a pseudo-terminal of the test's own, whose bytes the test reads and
//     types into, for what the program writes and when;
//   - a real terminal emulator, tmux (Debian's package tmux), for what is
//     left on screen: only an emulator knows where an echo wrapped and
//     which line an erasing hit, and the Windows console under Wine
//     rewrites its output into escape sequences.
// Both start in the terminal's usual settings: echo, echoctl, canonical
// input and signals.
#ifndef PERFEKTGAS_TESTS_TERMINAL_H
#define PERFEKTGAS_TESTS_TERMINAL_H

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>  // NOLINT(modernize-deprecated-headers): POSIX kill
#include <sys/types.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/program.h"

namespace terminal {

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
inline std::string ReadUntil(int master, const std::string &wanted) {
  std::string seen;
  ReadInto(master, seen,
           [&](const std::string &text) { return text.find(wanted) != std::string::npos; });
  return seen;
}

// A child on a new pseudo-terminal of 24 rows and `columns` columns, as
// forkpty makes it: 0 in the child, which goes on to start what it runs;
// the child's pid, with the terminal's side in `master`, in the parent;
// -1 where none can be had.
inline pid_t ForkOnTerminal(int &master, unsigned short columns = 80) {
  winsize size{};
  size.ws_row = 24;
  size.ws_col = columns;
  return forkpty(&master, nullptr, nullptr, &size);
}

// Starts the program on a new pseudo-terminal of `columns` columns; its
// process, or -1. `master` is the test's side of the terminal.
inline pid_t StartOnTerminal(int &master, unsigned short columns = 80) {
  std::vector<std::string> command = Command();
  const std::vector<char *> argv = Argv(command);
  const pid_t pid = ForkOnTerminal(master, columns);
  if (pid == 0) {
    execvp(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

// Starts the program on a new pseudo-terminal as a shell with job control
// starts a command: a process of its own leads the terminal's session and
// waits, and the program, its child, is a job in a process group of its
// own in the terminal's foreground. Only there does a stop from the
// terminal (Ctrl-Z) stop it: the process group of a session's leader, or
// of one whose parent is in another session, is orphaned, and the kernel
// drops such a stop. `settings` (NAME=VALUE) are the program's own.
// The leader ends as the program does (a signal as 128 and its number);
// its process, or -1, with the program's in `job`.
inline pid_t StartAsJob(int &master, const std::vector<std::string> &settings, pid_t &job,
                        unsigned short columns = 80) {
  std::vector<std::string> command = Command();
  const std::vector<char *> argv = Argv(command);
  int told[2];
  if (pipe(told) != 0) return -1;
  const pid_t leader = ForkOnTerminal(master, columns);
  if (leader == 0) {
    close(told[0]);
    // Putting the job in the foreground from the background is a write
    // to the terminal's settings, which stops a process that does not
    // ignore SIGTTOU.
    signal(SIGTTOU, SIG_IGN);
    const pid_t child = fork();
    if (child == 0) {
      setpgid(0, 0);
      signal(SIGTTOU, SIG_DFL);
      for (const std::string &setting : settings) {
        const std::size_t equals = setting.find('=');
        setenv(setting.substr(0, equals).c_str(), setting.substr(equals + 1).c_str(), 1);
      }
      execvp(argv[0], argv.data());
      _exit(127);
    }
    setpgid(child, child);
    tcsetpgrp(STDIN_FILENO, child);
    const ssize_t sent = write(told[1], &child, sizeof child);
    close(told[1]);
    int status = 0;
    if (sent != sizeof child || waitpid(child, &status, 0) != child) _exit(126);
    _exit(WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status));
  }
  close(told[1]);
  if (leader < 0 || read(told[0], &job, sizeof job) != sizeof job) job = -1;
  close(told[0]);
  return leader;
}

// Whether the process `pid` is stopped: in the state "T" in /proc.
inline bool Stopped(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  std::istringstream fields(line.substr(line.rfind(')') + 1));
  std::string state;
  return fields >> state && state == "T";
}

// Types `text` at the terminal, as it is.
inline void Type(int master, const std::string &text) {
  ASSERT_EQ(write(master, text.data(), text.size()), static_cast<ssize_t>(text.size()));
}

// What the program shows at a terminal before the test types a line.
struct Exchange {
  std::string shown;
  std::string typed;
};

struct Conversation {
  std::string seen;  // all the terminal showed, typed echo included
  int status = -1;   // the wait status
};

// Runs the dialogue on a terminal: waits for each exchange's text, after
// the previous one's, and types its line; then reads until the program
// ends.
inline Conversation Converse(const std::vector<Exchange> &exchanges) {
  Conversation conversation;
  int master = -1;
  const pid_t pid = StartOnTerminal(master);
  if (pid < 0) return conversation;
  std::size_t at = 0;
  for (const Exchange &x : exchanges) {
    std::size_t found = std::string::npos;
    ReadInto(master, conversation.seen, [&](const std::string &text) {
      found = text.find(x.shown, at);
      return found != std::string::npos;
    });
    if (found == std::string::npos) break;
    at = found + x.shown.size();
    Type(master, x.typed);
  }
  ReadInto(master, conversation.seen, [](const std::string &) { return false; });
  waitpid(pid, &conversation.status, 0);
  close(master);
  return conversation;
}

// The environment setting that puts the shared library `library` in front
// of the C library for the program. An emulator takes the program's own
// setting from QEMU_SET_ENV: in its own environment the preload would be
// loaded into the emulator, a program for another processor.
inline std::string Preload(const std::string &library) {
  const std::string preload = "LD_PRELOAD=" + library;
  const char *const emulator = std::getenv("PERFEKTGAS_EMULATOR");
  const bool emulated =
      emulator != nullptr && std::string(emulator).find_first_not_of(" \t") != std::string::npos;
  return emulated ? "QEMU_SET_ENV=" + preload : preload;
}

// Runs `command` to its end; what it wrote on standard output. Throws when
// it could not be started or did not end with status 0.
inline std::string Output(const std::vector<std::string> &command) {
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) throw std::runtime_error("pipe");
  std::vector<std::string> words = command;
  const std::vector<char *> argv = Argv(words);
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    if (dup2(pipe_ends[1], STDOUT_FILENO) < 0) _exit(126);
    close(pipe_ends[0]);
    close(pipe_ends[1]);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  close(pipe_ends[1]);
  std::string out = ReadAll(pipe_ends[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error(command[0] + " " + command[1] + " ... ended with status " +
                             std::to_string(status) +
                             (WIFEXITED(status) && WEXITSTATUS(status) == 127
                                  ? " (not installed? tmux is Debian's package tmux)"
                                  : ""));
  }
  return out;
}

// `text` without the blanks at its end.
inline std::string Trimmed(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// How a program at a terminal ended, as far as it has.
struct End {
  bool ended = false;
  int status = -1;  // its exit status, or -1 when a signal ended it
  int signal = 0;   // the signal that ended it, or 0
};

// A terminal emulator of its own, a tmux server on a private socket, that
// shows one command in one window of `columns` by `rows`, with the
// terminal's usual settings (tmux gives the command a new pseudo-terminal
// in its default modes: echo, echoctl, canonical input, signals). A shell
// runs the command and keeps its status in a file: tmux 3.3 at times loses
// it. The shell outlives the signals the terminal sends, and its child,
// started with their default actions, does not; it says nothing itself. After the command ends its
// window stays, to be read. Destroying the emulator ends the command if it
// still runs.
class Emulator {
 public:
  using Clock = std::chrono::steady_clock;

  // `environment`: settings NAME=VALUE for the command alone, given by env
  // as it starts the command (a library to preload must not go into the
  // shells before it).
  Emulator(const std::vector<std::string> &command, unsigned columns, unsigned rows = 24,
           const std::vector<std::string> &environment = {}) {
    char dir[] = "/tmp/perfektgas-tmux-XXXXXX";
    if (mkdtemp(dir) == nullptr) throw std::runtime_error("mkdtemp");
    dir_ = dir;
    std::vector<std::string> start = {
        "new-session",       "-d", "-s", "run", "-x", std::to_string(columns), "-y",
        std::to_string(rows)};
    // The shell's own word on a signal ("Terminated") goes nowhere; an inner
    // one gives the command the terminal again and becomes it.
    const char *const keeper =
        "trap : INT TERM HUP; exec 3>&2 2>/dev/null; "
        "sh -c 'exec 2>&3 3>&-; exec \"$@\"' sh \"$@\"; "
        "echo $? > \"$0.new\"; mv \"$0.new\" \"$0\"";
    for (const std::string &word : {std::string("--"), std::string("/bin/sh"), std::string("-c"),
                                    std::string(keeper), dir_ + "/end", std::string("env")}) {
      start.push_back(word);
    }
    start.insert(start.end(), environment.begin(), environment.end());
    start.insert(start.end(), command.begin(), command.end());
    // In the same call: the command cannot end before its window is kept.
    for (const char *word : {";", "set", "-g", "remain-on-exit", "on", ";", "set", "-g",
                             "remain-on-exit-format", ""}) {
      start.emplace_back(word);
    }
    Tmux(start);
  }
  ~Emulator() {
    try {
      Tmux({"kill-server"});
    } catch (const std::exception &) {
      // Already gone: nothing is left to end.
    }
    for (const char *file : {"/socket", "/end"}) unlink((dir_ + file).c_str());
    rmdir(dir_.c_str());
  }
  Emulator(const Emulator &) = delete;
  Emulator &operator=(const Emulator &) = delete;

  // Types `text`, character by character, as it is.
  void Type(const std::string &text) const { Tmux({"send-keys", "-t", "run", "-l", text}); }

  // Presses a key named as tmux names it: Enter, C-c.
  void Press(const std::string &key) const { Tmux({"send-keys", "-t", "run", key}); }

  // Makes the window `columns` wide, as a person does who resizes the
  // terminal; tmux rewraps the lines it holds to the new width and tells
  // the command (SIGWINCH).
  void Resize(unsigned columns) const {
    Tmux({"resize-window", "-t", "run", "-x", std::to_string(columns)});
  }

  // The lines on the screen and above it, as a person reads them: a line
  // the terminal wrapped joined with its rest, the blanks at the ends of
  // lines and the blank lines at the end dropped.
  [[nodiscard]] std::vector<std::string> Lines() const {
    return Split(Tmux({"capture-pane", "-p", "-J", "-S", "-", "-t", "run"}));
  }

  // The rows of the screen and above it, as the terminal shows them, the
  // blanks at their ends and the blank rows at the end dropped.
  [[nodiscard]] std::vector<std::string> Rows() const {
    return Split(Tmux({"capture-pane", "-p", "-S", "-", "-t", "run"}));
  }

  // Sends `signal` to the command, as a terminal sends it to the
  // processes in its foreground.
  void Signal(int signal) const {
    const pid_t shell = std::stoi(Show("#{pane_pid}"));
    if (kill(-shell, signal) != 0) throw std::runtime_error("kill");
  }

  // The pane's terminal, the command's side of it ("/dev/pts/N").
  [[nodiscard]] std::string Terminal() const { return Show("#{pane_tty}"); }

  // Whether the pane's terminal is in line mode (canonical input): there
  // the terminal itself echoes what is typed and holds it until Enter. A
  // Windows program's console under Wine takes the terminal out of line
  // mode only when the program first reads, after the program wrote its
  // prompt. Throws when the terminal cannot be read.
  [[nodiscard]] bool LineMode() const {
    const int tty = open(Terminal().c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (tty < 0) throw std::runtime_error("open " + Terminal());
    termios settings{};
    const int got = tcgetattr(tty, &settings);
    close(tty);
    if (got != 0) throw std::runtime_error("tcgetattr " + Terminal());
    return (settings.c_lflag & ICANON) != 0;
  }

  // What a failed wait leaves to explain it: the rows on screen and the
  // pane's terminal settings as `stty -a` gives them.
  [[nodiscard]] std::string Record() const {
    std::string record = "screen:";
    for (const std::string &row : Rows()) record += "\n|" + row;
    record += "\nits terminal (stty -a):\n";
    try {
      const std::string tty = Terminal();
      record += tty + ": " + Output({"stty", "-a", "-F", tty});
    } catch (const std::exception &failure) {
      record += std::string("not read: ") + failure.what();
    }
    return record;
  }

  [[nodiscard]] End Ended() const {
    End end;
    std::ifstream kept(dir_ + "/end");
    int status = 0;
    if (!(kept >> status)) return end;
    end.ended = true;
    // The shell's way of telling a signal: 128 and its number.
    if (status > 128) {
      end.signal = status - 128;
    } else {
      end.status = status;
    }
    return end;
  }

  // Reads the lines again and again until `done(lines)` holds; false when
  // `patience` passed first.
  template <class Done>
  [[nodiscard]] bool WaitFor(Done done, Clock::duration patience = std::chrono::seconds(30)) const {
    const Clock::time_point until = Clock::now() + patience;
    while (!done(Lines())) {
      if (Clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }

  // Waits until the command has ended; false when `patience` passed first.
  [[nodiscard]] bool WaitForEnd(Clock::duration patience = std::chrono::seconds(30)) const {
    return WaitFor([this](const std::vector<std::string> &) { return Ended().ended; }, patience);
  }

 private:
  // Runs tmux on the emulator's server; its output, which a command sent
  // for its effect leaves unread.
  std::string Tmux(  // NOLINT(modernize-use-nodiscard)
      const std::vector<std::string> &arguments) const {
    std::vector<std::string> command = {"tmux", "-S", dir_ + "/socket", "-f", "/dev/null"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return Output(command);
  }

  [[nodiscard]] std::string Show(const std::string &format) const {
    return Trimmed(Split(Tmux({"display-message", "-p", "-t", "run", format})).at(0));
  }

  static std::vector<std::string> Split(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream rows(text);
    for (std::string row; std::getline(rows, row);) lines.push_back(Trimmed(row));
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    if (lines.empty()) lines.emplace_back();
    return lines;
  }

  std::string dir_;
};

}  // namespace terminal

#endif
