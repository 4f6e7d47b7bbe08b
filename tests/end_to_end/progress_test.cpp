// The progress display as a person sees it: the program at a terminal
// emulator of its own, in the terminal's usual settings, its screen read
// back after the run ends or is ended. A slow rand() in front of the C
// library's (PERFEKTGAS_SLOW_RAND) makes the model draw a small gas slowly
// enough to show its progress on any machine.
#include <gtest/gtest.h>
#include <sys/types.h>

#include <csignal>
#include <cstring>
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
// the percentage.
const std::string kWhole = "Drawing: % of 655360 particles";
const std::string kShorter = "Drawing: %";
const std::string kShare = "%";

// A program at a new terminal, given the values of a run on one line.
class SlowRun {
 public:
  explicit SlowRun(unsigned columns)
      : emulator_(Command(), columns, 24, {terminal::Preload(PERFEKTGAS_SLOW_RAND)}) {
    Expect(emulator_.WaitFor([](const Lines &lines) { return lines[0] == kPrompt; }),
           "no prompt for the count");
    emulator_.Type(kTyped);
    emulator_.Press("Enter");
  }

  [[nodiscard]] const Emulator &At() const { return emulator_; }

  // The lines below the prompt and the typed values, where the display is.
  static Lines Below(const Lines &lines) {
    if (lines.size() < 2 || lines[0] != kPrompt || lines[1] != kTyped) return {"?"};
    return {lines.begin() + 2, lines.end()};
  }

  // Waits until the display shows in `form` twice, with two percentages:
  // shown, then redrawn. Fails the test if the lines below the typed values
  // ever hold anything else, or if the run ends first.
  void ExpectRedrawn(const std::string &form) const {
    const std::regex shown(std::regex_replace(form, std::regex("%"), "[1-9][0-9]%"));
    std::string first;
    std::string wrong;
    const bool redrawn = emulator_.WaitFor([&](const Lines &lines) {
      const Lines below = Below(lines);
      if (below.empty() || below == Lines{""}) return false;
      if (below.size() != 1 || !std::regex_match(below[0], shown)) {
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

 private:
  // Fails the test, which can go no further without it, unless `premise`;
  // the message shows the screen.
  void Expect(bool premise, const char *failure) const {
    if (premise) return;
    std::string screen;
    for (const std::string &line : emulator_.Lines()) screen += "\n|" + line;
    throw std::runtime_error(failure + screen);
  }

  Emulator emulator_;
};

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
  EXPECT_EQ(Visible(SlowRun::Below(lines)), "^C");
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
    EXPECT_EQ(Visible(SlowRun::Below(run.Ended(signal))), "") << strsignal(signal);
  }
}

// A run that ends as it should erases its display before the next prompt,
// which takes the display's line.
class Completed : public testing::TestWithParam<Width> {};

TEST_P(Completed, TheNextPromptTakesTheDisplaysLine) {
  const Width width = GetParam();
  const SlowRun run(width.columns);
  if (width.shows != nullptr) run.ExpectRedrawn(*width.shows);
  ASSERT_TRUE(run.At().WaitFor([](const Lines &lines) {
    return lines.back() == "Press Enter to continue . . .";
  })) << run.At().Lines().back();
  run.At().Press("Enter");
  const Lines below = SlowRun::Below(run.Ended(0, 0));
  ASSERT_EQ(below.size(), 5u) << Visible(below);
  EXPECT_EQ(below[0], "Input size of vessel:");
  EXPECT_EQ(below[1].rfind("Pressure: ", 0), 0u) << below[1];
  EXPECT_EQ(below[2].rfind("Temperature: ", 0), 0u) << below[2];
  EXPECT_EQ(below[3].rfind("The number of strokes of the gas particles: ", 0), 0u) << below[3];
  EXPECT_EQ(below[4], "Press Enter to continue . . .");
}

const Width kSomeWidths[] = {{3, nullptr}, {10, &kShare}, {35, &kWhole}, {80, &kWhole}};
INSTANTIATE_TEST_SUITE_P(Terminal, Completed, testing::ValuesIn(kSomeWidths), Name);

}  // namespace
