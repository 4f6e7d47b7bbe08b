// The Windows program at a console under Wine, as a person at a terminal
// sees it: Wine gives a program started from a terminal a console of its
// own on it, and rewrites what the program writes there into the
// terminal's escape sequences, so the screen is judged through a terminal
// emulator. tests/end_to_end/run-windows runs these tests
// (PERFEKTGAS_LAUNCHER=wine, PERFEKTGAS_PROGRAM the .exe, in a Wine prefix
// of their own).
//
// The console takes the terminal out of line mode only when the program
// first reads, a moment after its prompt shows (tens of milliseconds on a
// busy machine). What is typed before then is echoed by the terminal and
// held in its line, Enter turned into a line feed there; the console then
// reads it all, echoes it again and takes the line feed for a character of
// the line (^J), waiting for an Enter that was already pressed. A person
// would see the doubled echo and wait; the tests wait for the console to
// read before they type, and for what they typed to show once before they
// press Enter.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "support/terminal.h"

namespace {

using terminal::Emulator;
using Lines = std::vector<std::string>;

const std::string kCountPrompt = "Input count of particles in vessel:";
const std::string kVesselPrompt = "Input size of vessel:";
const std::string kPause = "Press any key to continue...";

// How long a test waits for the console before it fails: no measure of
// speed, only a bound on a hang, with room for Wine on a busy machine.
constexpr std::chrono::seconds kPatience(60);

// What is on screen, blanks aside: a narrow console breaks lines into
// rows of its width.
std::string Visible(const Lines &lines) {
  std::string visible;
  for (const std::string &line : lines) {
    std::copy_if(line.begin(), line.end(), std::back_inserter(visible),
                 [](char ch) { return ch != ' '; });
  }
  return visible;
}

std::string Visible(const std::string &text) { return Visible(Lines{text}); }

bool EndsWith(const std::string &text, const std::string &end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Whether the last line on screen came to be `last`, waiting for it.
testing::AssertionResult Last(const Emulator &console, const std::string &last) {
  if (console.WaitFor([&](const Lines &lines) { return lines.back() == last; }, kPatience)) {
    return testing::AssertionSuccess();
  }
  return testing::AssertionFailure() << "never came: " << last << "\n" << console.Record();
}

// Whether what is on screen came to end with `shown`, blanks aside,
// waiting for it.
testing::AssertionResult Shown(const Emulator &console, const std::string &shown) {
  if (console.WaitFor([&](const Lines &lines) { return EndsWith(Visible(lines), Visible(shown)); },
                      kPatience)) {
    return testing::AssertionSuccess();
  }
  return testing::AssertionFailure() << "never came: " << shown << "\n" << console.Record();
}

// Answers a prompt as a person does, once the console reads: types `line`,
// waits for it to show once after `shown`, presses Enter.
// Before: what is on screen ends with `shown`. After, on success: Enter was
// pressed.
testing::AssertionResult Answered(const Emulator &console, const std::string &shown,
                                  const std::string &line) {
  if (!console.WaitFor([&](const Lines &) { return !console.LineMode(); }, kPatience)) {
    return testing::AssertionFailure() << "the console never read the terminal\n"
                                       << console.Record();
  }
  console.Type(line);
  testing::AssertionResult echoed = Shown(console, shown + line);
  if (echoed) console.Press("Enter");
  return echoed;
}

// Each value refused gets its message and the same prompt again, and the
// run then completes with its report and the command processor's pause.
// One particle in a unit vessel: the Windows generator's first values give
// v1 = (2, 8, 6), so P = 800 + 600.
TEST(WineConsole, MistypedValuesAreAskedAgainAndTheRunCompletes) {
  // Wide enough for the messages: Wine breaks a line into rows itself.
  const Emulator console(Command(), 200);
  ASSERT_TRUE(Last(console, kCountPrompt));
  ASSERT_TRUE(Answered(console, kCountPrompt, "abc"));
  ASSERT_TRUE(Last(console, kCountPrompt));
  ASSERT_TRUE(Answered(console, kCountPrompt, "1"));
  ASSERT_TRUE(Last(console, kVesselPrompt));
  ASSERT_TRUE(Answered(console, kVesselPrompt, "1 x 1"));
  ASSERT_TRUE(Last(console, kVesselPrompt));
  ASSERT_TRUE(Answered(console, kVesselPrompt, "1 1 1"));
  ASSERT_TRUE(Last(console, kPause));
  const std::string count_refused =
      "perfektgas: the count of particles must be a whole number from 0 to 2147483647, got "
      "\"abc\"";
  const std::string extent_refused =
      "perfektgas: the vessel's second extent must be a decimal number from -1.79769e+308 to "
      "1.79769e+308, got \"x\"";
  const Lines expected = {
      kCountPrompt,
      "abc",
      count_refused,
      kCountPrompt,
      "1",
      kVesselPrompt,
      "1 x 1",
      extent_refused,
      kVesselPrompt,
      "1 1 1",
      "Pressure: 1400",
      "Temperature: 168.52",
      "The number of strokes of the gas particles: 1",
      kPause,
  };
  EXPECT_EQ(console.Lines(), expected) << console.Record();
  console.Press("Enter");
  ASSERT_TRUE(console.WaitForEnd(kPatience)) << console.Record();
  EXPECT_EQ(console.Ended().status, 0);
}

// A study that no machine ends while a test waits: a million gases of the
// most particles there may be. Its summary writes the header at once and
// then nothing until every run is done, so whatever the speed of the
// engine, the study is under way when the key is pressed, and the screen
// holds the header and, where it fits, the display.
const std::vector<std::string> kEndless = {"--summary", "--seed", "1..1000000", "2147483647",
                                           "10",        "10",     "10"};
// The header's last column, which shows once the header is written.
const std::string kHeaderEnd = "strokes_max";

// The display as it shows, or "": only it has a percent sign.
std::string Display(const Lines &lines) {
  for (const std::string &line : lines) {
    if (line.find('%') != std::string::npos) return line;
  }
  return "";
}

// A width of console, and whether a display fits it: it needs 3 columns
// for "N%" and 3 more.
struct Width {
  unsigned columns;
  bool shows;
};

void PrintTo(const Width &width, std::ostream *out) { *out << width.columns << " columns"; }

class Interrupted : public testing::TestWithParam<Width> {};

// Ctrl+C leaves the screen as it was before the display showed, whatever
// the console's width. The display shows from the study's second, where it
// fits; where it does not, nothing may show in the seconds after.
TEST_P(Interrupted, CtrlCLeavesNothingOfTheDisplay) {
  const Width width = GetParam();
  // The terminal without its echo, as the console leaves it once it has
  // read: a program that never reads would otherwise have the terminal's
  // own "^C" drawn into the console's picture of the screen, wherever
  // Wine's cursor is as the key comes.
  std::vector<std::string> command = {"/bin/sh", "-c", "stty -echo && exec \"$@\"", "sh"};
  for (std::string &word : Command()) command.push_back(std::move(word));
  command.insert(command.end(), kEndless.begin(), kEndless.end());
  const Emulator console(command, width.columns);
  Lines before;
  ASSERT_TRUE(console.WaitFor(
      [&](const Lines &lines) {
        before = lines;
        return EndsWith(Visible(lines), kHeaderEnd);
      },
      kPatience))
      << "never came: " << kHeaderEnd << "\n"
      << console.Record();
  if (width.shows) {
    ASSERT_TRUE(
        console.WaitFor([&](const Lines &lines) { return !Display(lines).empty(); }, kPatience))
        << "no display was shown\n"
        << console.Record();
  } else {
    // Long enough for the display to have been drawn where it fits (after
    // its quiet second, as the study reports its progress), and the study
    // goes on all the while: this wait races nothing.
    std::this_thread::sleep_for(std::chrono::seconds(5));
    ASSERT_EQ(Display(console.Lines()), "") << console.Record();
  }
  ASSERT_FALSE(console.Ended().ended) << console.Record();
  console.Press("C-c");
  ASSERT_TRUE(console.WaitForEnd(kPatience)) << console.Record();
  // Nothing of the display, and no summary: the study was under way.
  EXPECT_EQ(console.Lines(), before) << console.Record();
}

const Width kWidths[] = {{3, false}, {10, true}, {30, true}, {80, true}};
INSTANTIATE_TEST_SUITE_P(WineConsole, Interrupted, testing::ValuesIn(kWidths),
                         [](const testing::TestParamInfo<Width> &width) {
                           return std::to_string(width.param.columns) + "Columns";
                         });

}  // namespace
