// The Windows program at a console under Wine, as a person at a terminal
// sees it: Wine gives a program started from a terminal a console of its
// own on it, and rewrites what the program writes there into the
// terminal's escape sequences, so the screen is judged through a terminal
// emulator. tests/run-windows runs these tests (PERFEKTGAS_LAUNCHER=wine,
// PERFEKTGAS_PROGRAM the .exe, in a Wine prefix of their own).
#include <gtest/gtest.h>
#include <sched.h>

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

// Waits until the last line on screen is `last`; fails the test otherwise.
void ExpectLast(const Emulator &console, const std::string &last) {
  ASSERT_TRUE(console.WaitFor([&](const Lines &lines) { return lines.back() == last; }))
      << "never came: " << last << "\nlast line: " << console.Lines().back();
}

// Each value refused gets its message and the same prompt again, and the
// run then completes with its report and the command processor's pause.
// One particle in a unit vessel: the Windows generator's first values give
// v1 = (2, 8, 6), so P = 800 + 600.
TEST(WineConsole, MistypedValuesAreAskedAgainAndTheRunCompletes) {
  // Wide enough for the messages: Wine breaks a line into rows itself.
  const Emulator console(Command(), 200);
  ExpectLast(console, kCountPrompt);
  console.Type("abc");
  console.Press("Enter");
  ExpectLast(console, kCountPrompt);
  console.Type("1");
  console.Press("Enter");
  ExpectLast(console, kVesselPrompt);
  console.Type("1 x 1");
  console.Press("Enter");
  ExpectLast(console, kVesselPrompt);
  console.Type("1 1 1");
  console.Press("Enter");
  ExpectLast(console, kPause);
  // A line split in two is in parentheses, so that it reads as one.
  const Lines expected = {
      kCountPrompt,
      "abc",
      ("perfektgas: the count of particles must be a whole number from 0 to 2147483647, got "
       "\"abc\""),
      kCountPrompt,
      "1",
      kVesselPrompt,
      "1 x 1",
      ("perfektgas: the vessel's second extent must be a decimal number from -1.79769e+308 to "
       "1.79769e+308, got \"x\""),
      kVesselPrompt,
      "1 1 1",
      "Pressure: 1400",
      "Temperature: 168.52",
      "The number of strokes of the gas particles: 1",
      kPause,
  };
  EXPECT_EQ(console.Lines(), expected);
  console.Press("Enter");
  ASSERT_TRUE(console.WaitForEnd());
  EXPECT_EQ(console.Ended().status, 0);
}

// The first processor the test may run on: the run, kept to it, lasts
// many seconds at the largest count.
std::string OneCpu() {
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  if (sched_getaffinity(0, sizeof cpus, &cpus) == 0) {
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
      if (CPU_ISSET(cpu, &cpus)) return std::to_string(cpu);
    }
  }
  return "0";
}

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

bool EndsWith(const std::string &text, const std::string &end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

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
// the console's width. The fast evaluation, kept to one processor, takes
// many seconds at the largest count; the display shows from its second.
TEST_P(Interrupted, CtrlCLeavesNothingOfTheDisplay) {
  const Width width = GetParam();
  std::vector<std::string> command = {"taskset", "-c", OneCpu()};
  for (std::string &word : Command()) command.push_back(std::move(word));
  const Emulator console(command, width.columns);
  ASSERT_TRUE(console.WaitFor([](const Lines &lines) {
    return EndsWith(Visible(lines), "Inputcountofparticlesinvessel:");
  })) << Visible(console.Lines());
  console.Type("2147483647 10 10 10");
  console.Press("Enter");
  Lines before;
  ASSERT_TRUE(console.WaitFor([&](const Lines &lines) {
    before = lines;
    return EndsWith(Visible(lines), "Inputsizeofvessel:");
  })) << Visible(console.Lines());
  if (width.shows) {
    std::string first;
    ASSERT_TRUE(console.WaitFor([&](const Lines &lines) {
      const std::string shown = Display(lines);
      if (shown.empty()) return false;
      if (first.empty()) first = shown;
      return shown != first;
    })) << "no display was shown and drawn again: "
        << Visible(console.Lines());
  } else {
    std::this_thread::sleep_for(std::chrono::seconds(3));
    ASSERT_EQ(Display(console.Lines()), "");
  }
  console.Press("C-c");
  ASSERT_TRUE(console.WaitForEnd());
  // Nothing of the display, and no report: the run was under way.
  EXPECT_EQ(console.Lines(), before);
}

const Width kWidths[] = {{3, false}, {10, true}, {30, true}, {80, true}};
INSTANTIATE_TEST_SUITE_P(WineConsole, Interrupted, testing::ValuesIn(kWidths),
                         [](const testing::TestParamInfo<Width> &width) {
                           return std::to_string(width.param.columns) + "Columns";
                         });

}  // namespace
