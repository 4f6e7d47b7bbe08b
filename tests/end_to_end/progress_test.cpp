// The progress display as a person sees it: the program at a terminal
// emulator of its own, in the terminal's usual settings, its screen read
// back after the run ends or is ended. A slow rand() in front of the C
// library's (PERFEKTGAS_SLOW_RAND) makes the model draw a small gas slowly
// enough to show its progress on any machine.
#include <gtest/gtest.h>
#include <sys/types.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <iterator>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "support/terminal.h"

namespace {

using terminal::Emulator;
using Lines = std::vector<std::string>;

// Ten of the model's chunks of 65536 particles: with the slow rand() they
// take at least 10 * 0.3 s. The display shows from the first chunk that
// ends after its second of quiet, at 40% or later, and is redrawn after
// every chunk, while the gas needs only 10 * 65536 * 96 bytes (60 MiB).
const std::string kTyped = "655360 10 10 10";
const std::string kPrompt = "Input count of particles in vessel:";

// The display in the forms the program chooses by the width, with "%" for
// the percentage, after the two blank columns where the cursor waits.
const std::string kWhole = "  Drawing: % of 655360 particles";
const std::string kShorter = "  Drawing: %";
const std::string kShare = "  %";

// `text` without blanks: what is left on the lines below the run.
std::string Visible(const Lines &lines) {
  std::string visible;
  for (const std::string &line : lines) {
    for (const char ch : line) {
      if (ch != ' ') visible += ch;
    }
  }
  return visible;
}

// How the program is started.
struct Start {
  std::string typed = kTyped;      // the values of the run, on one line
  bool interrupt_ignored = false;  // SIGINT ignored, as (trap '' INT; exec ...) leaves it
  std::string term;                // TERM, if not the emulator's own
};

// A program at a new terminal, given the values of a run on one line.
class SlowRun {
 public:
  explicit SlowRun(unsigned columns, const Start &start = {})
      : typed_(start.typed), emulator_(Started(start), columns, 24, StartedWith(start)) {
    Expect(emulator_.WaitFor([](const Lines &lines) { return lines[0] == kPrompt; }),
           "no prompt for the count");
    emulator_.Type(typed_);
    emulator_.Press("Enter");
    // The terminal echoes what was typed on its own time: until the whole
    // line shows, the lines below it say nothing of the program.
    Expect(emulator_.WaitFor([this](const Lines &lines) {
      return lines.size() >= 2 && lines[0] == kPrompt && lines[1] == typed_;
    }),
           "the typed values were not echoed");
  }

  [[nodiscard]] const Emulator &At() const { return emulator_; }

  // The lines below the prompt and the typed values, where the display is.
  [[nodiscard]] Lines Below(const Lines &lines) const {
    if (lines.size() < 2 || lines[0] != kPrompt || lines[1] != typed_) return {"?"};
    return {lines.begin() + 2, lines.end()};
  }

  // Waits until the display shows in `form` twice, with two percentages:
  // shown, then redrawn. Fails the test if the lines below the typed values
  // ever hold anything else, or if the run ends first. Before the display
  // shows in `form`, it may show in the form `before`, when not null: the
  // one it had before a change of the terminal's width.
  void ExpectRedrawn(const std::string &form, const std::string *before = nullptr) const {
    const std::regex shown(Pattern(form));
    const std::regex earlier(before != nullptr ? Pattern(*before) : "");
    std::string first;
    std::string wrong;
    const bool redrawn = emulator_.WaitFor([&](const Lines &lines) {
      const Lines below = Below(lines);
      if (below.empty() || below == Lines{""}) return false;
      const bool one = below.size() == 1;
      if (one && first.empty() && before != nullptr && std::regex_match(below[0], earlier)) {
        return false;
      }
      if (!one || !std::regex_match(below[0], shown)) {
        wrong = below.back();
        return true;
      }
      if (first.empty()) first = below[0];
      return below[0] != first;
    });
    EXPECT_EQ(wrong, "") << "not the display in the form \"" << form << '"';
    Expect(redrawn && !first.empty(), "no display was shown and drawn again");
  }

  // Waits for `seconds`, long enough for a display to have been drawn
  // twice where it fits, and fails the test if anything shows below the
  // typed values meanwhile or the run ends.
  void ExpectNothingShown(int seconds) const {
    Lines seen;
    const bool shown = emulator_.WaitFor(
        [&](const Lines &lines) {
          seen = Below(lines);
          return !(seen.empty() || seen == Lines{""});
        },
        std::chrono::seconds(seconds));
    EXPECT_FALSE(shown) << seen.back();
    Expect(!emulator_.Ended().ended, "the run ended before its time");
  }

  // The lines once the program has ended, after checking how it ended.
  [[nodiscard]] Lines Ended(int signal, int status = -1) const {
    Expect(emulator_.WaitForEnd(), "the program did not end");
    const terminal::End end = emulator_.Ended();
    EXPECT_EQ(end.signal, signal);
    EXPECT_EQ(end.status, status);
    return emulator_.Lines();
  }

  // Waits for the pause after the report, presses Enter and checks that
  // the lines below the typed values are the next prompt, the report and
  // the pause, each on a line of its own with nothing else on it.
  void ExpectReportOnly() const {
    Expect(emulator_.WaitFor(
               [](const Lines &lines) { return lines.back() == "Press Enter to continue . . ."; }),
           "no pause after the report");
    emulator_.Press("Enter");
    const Lines below = Below(Ended(0, 0));
    const char *const expected[] = {
        "Input size of vessel:",
        "Pressure: [-+.e0-9]+",
        "Temperature: [-+.e0-9]+",
        "The number of strokes of the gas particles: [0-9]+",
        R"(Press Enter to continue \. \. \.)",
    };
    ASSERT_EQ(below.size(), std::size(expected)) << Visible(below);
    for (std::size_t i = 0; i < below.size(); ++i) {
      EXPECT_TRUE(std::regex_match(below[i], std::regex(expected[i]))) << below[i];
    }
  }

 private:
  // The program's own settings: the slow rand() and TERM.
  static std::vector<std::string> Environment(const Start &start) {
    std::vector<std::string> settings = {terminal::Preload(PERFEKTGAS_SLOW_RAND)};
    if (!start.term.empty()) settings.push_back("TERM=" + start.term);
    return settings;
  }

  // The emulator's command, and the settings it gives it: the program with
  // its own, or a shell that starts it ignoring SIGINT, with the settings
  // given after the shell, which must not load the slow rand() (built with
  // the sanitizers, it needs their runtime, which the shell has not).
  static std::vector<std::string> Started(const Start &start) {
    std::vector<std::string> command;
    if (start.interrupt_ignored) {
      command = {"/bin/sh", "-c", "trap '' INT; exec \"$@\"", "sh", "env"};
      for (std::string &setting : Environment(start)) command.push_back(std::move(setting));
    }
    for (std::string &word : Command()) command.push_back(std::move(word));
    return command;
  }
  static std::vector<std::string> StartedWith(const Start &start) {
    return start.interrupt_ignored ? std::vector<std::string>{} : Environment(start);
  }

  // A regular expression for the display in `form`.
  static std::string Pattern(const std::string &form) {
    return std::regex_replace(form, std::regex("%"), "[1-9][0-9]%");
  }

  // Fails the test, which can go no further without it, unless `premise`;
  // the message shows the screen.
  void Expect(bool premise, const char *failure) const {
    if (premise) return;
    std::string screen;
    for (const std::string &line : emulator_.Lines()) screen += "\n|" + line;
    throw std::runtime_error(failure + screen);
  }

  std::string typed_;
  Emulator emulator_;
};

// A width of terminal and the form of display that fits it: the whole line
// needs 32 columns and 3 more, the shorter one 12 and 3, the percentage 3
// and 3; the 3 are the terminal's echo of Ctrl-C, "^C", and the column a
// line must leave free not to wait for a wrap.
struct Width {
  unsigned columns;
  const std::string *shows;  // null: none fits
};

void PrintTo(const Width &width, std::ostream *out) { *out << width.columns << " columns"; }

std::string Name(const testing::TestParamInfo<Width> &width) {
  return std::to_string(width.param.columns) + "Columns";
}

class Interrupted : public testing::TestWithParam<Width> {};

// Regression: in a terminal too narrow for the display and the echo "^C"
// after it, the echo wrapped, the erasing blanked the new line, and the
// display stayed on screen.
TEST_P(Interrupted, CtrlCLeavesNothingOfTheDisplay) {
  const Width width = GetParam();
  const SlowRun run(width.columns);
  if (width.shows != nullptr) {
    run.ExpectRedrawn(*width.shows);
  } else {
    run.ExpectNothingShown(2);
  }
  run.At().Press("C-c");
  const Lines lines = run.Ended(SIGINT);
  // The terminal's own echo stays, on the display's line or wrapped.
  EXPECT_EQ(Visible(run.Below(lines)), "^C");
}

const Width kWidths[] = {
    {1, nullptr},  {2, nullptr},  {3, nullptr},    {5, nullptr},    {6, &kShare},
    {10, &kShare}, {14, &kShare}, {15, &kShorter}, {30, &kShorter}, {34, &kShorter},
    {35, &kWhole}, {39, &kWhole}, {40, &kWhole},   {80, &kWhole},
};
INSTANTIATE_TEST_SUITE_P(Terminal, Interrupted, testing::ValuesIn(kWidths), Name);

// Termination and hangup, which come with no echo, leave a blank line.
TEST(Terminal, OtherEndingSignalsLeaveNothingOfTheDisplay) {
  for (const int signal : {SIGTERM, SIGHUP}) {
    const SlowRun run(30);
    run.ExpectRedrawn(kShorter);
    run.At().Signal(signal);
    EXPECT_EQ(Visible(run.Below(run.Ended(signal))), "") << strsignal(signal);
  }
}

// Thirty-two of the model's chunks, at least 32 * 0.3 s (a gas of 192
// MiB): stopped while its display shows and continued, the run still has
// seconds of chunks to go, each of which reports its progress.
const std::string kLongest = "2097152 10 10 10";

// Regression: Ctrl-Z stopped the program with its display on the line for
// good, after the echo "^Z". Now the display is erased after the echo
// before the program stops, and drawn again once it goes on (fg, SIGCONT).
// The program runs as a shell's job, where a stop from the terminal stops
// it; the bytes it writes are read from the terminal itself.
TEST(Terminal, CtrlZErasesTheDisplayBeforeTheStopAndGoingOnDrawsItAgain) {
  int master = -1;
  pid_t job = -1;
  const pid_t leader = terminal::StartAsJob(master, {terminal::Preload(PERFEKTGAS_SLOW_RAND)}, job);
  ASSERT_GT(leader, 0);
  ASSERT_GT(job, 0);
  // However the test ends, the program ends with it, stopped or not.
  struct Ending {
    pid_t leader;
    pid_t job;
    ~Ending() {
      if (waitpid(leader, nullptr, WNOHANG) == 0) {
        kill(job, SIGKILL);
        waitpid(leader, nullptr, 0);
      }
    }
  } const ending{leader, job};
  std::string seen = terminal::ReadUntil(master, kPrompt);
  terminal::Type(master, kLongest + "\n");
  const std::string drawing = "\r  Drawing: ";
  ASSERT_TRUE(terminal::ReadInto(master, seen, [&](const std::string &text) {
    return text.find(drawing) != std::string::npos;
  })) << seen;
  terminal::Type(master, "\x1A");
  // The echo, then the erasing after it; nothing is drawn after that while
  // the program is stopped.
  const std::string erased = "^Z\r\033[2C\033[J";
  ASSERT_TRUE(terminal::ReadInto(master, seen, [&](const std::string &text) {
    return text.find(erased) != std::string::npos;
  })) << seen;
  bool stopped = false;
  for (int wait = 0; wait < 100000 && !stopped; ++wait) {
    stopped = terminal::Stopped(job);
    if (!stopped) usleep(100);
  }
  ASSERT_TRUE(stopped) << "the program did not stop";
  const std::size_t stop = seen.find(erased) + erased.size();
  EXPECT_EQ(seen.find(drawing, stop), std::string::npos) << seen.substr(stop);
  EXPECT_EQ(kill(job, SIGCONT), 0);
  ASSERT_TRUE(terminal::ReadInto(
      master, seen,
      [&](const std::string &text) { return text.find(drawing, stop) != std::string::npos; }))
      << "the display was not drawn again: " << seen.substr(stop);
  EXPECT_FALSE(terminal::Stopped(job));
  terminal::Type(master, "\x03");
  terminal::ReadInto(master, seen, [](const std::string &) { return false; });
  int status = 0;
  ASSERT_EQ(waitpid(leader, &status, 0), leader);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGINT) << status;
  close(master);
}

// A terminal that calls itself dumb would show the display's escape
// sequences as they are: it gets no display, as if it were no terminal.
TEST(Terminal, ADumbTerminalGetsNoDisplay) {
  const SlowRun run(80, {kTyped, false, "dumb"});
  run.ExpectNothingShown(3);
  run.ExpectReportOnly();
}

// A run that ends as it should erases its display before the next prompt,
// which takes the display's line.
class Completed : public testing::TestWithParam<Width> {};

TEST_P(Completed, TheNextPromptTakesTheDisplaysLine) {
  const Width width = GetParam();
  const SlowRun run(width.columns);
  if (width.shows != nullptr) run.ExpectRedrawn(*width.shows);
  run.ExpectReportOnly();
}

const Width kSomeWidths[] = {{3, nullptr}, {10, &kShare}, {35, &kWhole}, {80, &kWhole}};
INSTANTIATE_TEST_SUITE_P(Terminal, Completed, testing::ValuesIn(kSomeWidths), Name);

// Sixteen of the model's chunks, at least 16 * 0.3 s: the display shows
// from 25%, and has the time to be drawn twice at one width, twice at
// another and then be ended while it shows (a gas of 96 MiB).
const std::string kLonger = "1048576 10 10 10";
const std::string kLongerWhole = "  Drawing: % of 1048576 particles";

// A change of the terminal's width during a run, with the form of display
// that fits each width. Made narrower, tmux rewraps the display's line into
// rows of the new width; made wider, it joins them again.
struct Resize {
  unsigned from;
  const std::string *before;
  unsigned to;
  const std::string *after;
};

void PrintTo(const Resize &resize, std::ostream *out) {
  *out << resize.from << " to " << resize.to << " columns";
}

class Resized : public testing::TestWithParam<Resize> {
 protected:
  // Starts a run at the first width, waits for its display there, changes
  // the width and waits for the display to follow, with nothing else below
  // the typed values all the while: no row of a line drawn at the first
  // width.
  static void ShowBothWidths(const SlowRun &run) {
    const Resize resize = GetParam();
    run.ExpectRedrawn(*resize.before);
    run.At().Resize(resize.to);
    run.ExpectRedrawn(*resize.after, resize.before);
  }
};

// Regression: made narrower, the terminal rewrapped the display into two
// rows with the cursor on the second, and the next draw went there, below
// what was left of the first; the report then followed that.
TEST_P(Resized, TheNextPromptTakesTheDisplaysLine) {
  const SlowRun run(GetParam().from, {kLonger, false, ""});
  ShowBothWidths(run);
  run.ExpectReportOnly();
}

TEST_P(Resized, CtrlCLeavesOnlyItsEcho) {
  const SlowRun run(GetParam().from, {kLonger, false, ""});
  ShowBothWidths(run);
  run.At().Press("C-c");
  EXPECT_EQ(Visible(run.Below(run.Ended(SIGINT))), "^C");
}

// Regression: the erasing wrote blanks over the display alone, and the
// echo "^C" after it stayed on the next prompt's line.
TEST_P(Resized, AnIgnoredCtrlCLeavesNothing) {
  const SlowRun run(GetParam().from, {kLonger, true, ""});
  ShowBothWidths(run);
  run.At().Press("C-c");
  ASSERT_TRUE(run.At().WaitFor([](const Lines &lines) {
    return std::any_of(lines.begin(), lines.end(), [](const std::string &line) {
      return line.find("^C") != std::string::npos;
    });
  })) << "the terminal did not echo Ctrl-C";
  run.ExpectReportOnly();
}

const Resize kResizes[] = {{80, &kLongerWhole, 20, &kShorter}, {20, &kShorter, 80, &kLongerWhole}};
INSTANTIATE_TEST_SUITE_P(Terminal, Resized, testing::ValuesIn(kResizes),
                         [](const testing::TestParamInfo<Resize> &resize) {
                           return "From" + std::to_string(resize.param.from) + "To" +
                                  std::to_string(resize.param.to) + "Columns";
                         });

}  // namespace
