// End to end: the built program run with piped input, its whole transcript,
// stderr and exit status checked (see program.h for how it is started).
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/program.h"
#include "support/reference.h"
#if defined(__linux__)
#include "support/terminal.h"
#endif

namespace {

// The transcript the reference evaluation predicts for `count` particles in
// a vessel given as the program reads it.
std::string Expected(std::int32_t count, const std::string &vessel) {
  return DialogueAsWritten(kPrompts + ReportOf(count, vessel, ProgramDraws()));
}

void ExpectSuccess(const std::string &input, const std::string &transcript) {
  ExpectSuccess(RunProgram(input), transcript, input);
}

std::string Transcript(const std::string &pressure, const std::string &temperature,
                       const std::string &strokes) {
  return DialogueAsWritten(kPrompts + Report(pressure, temperature, strokes));
}

// One particle, worked out by hand from the generator's first six values.
// glibc: 1804289383, 846930886, 1681692777, ... give v1 = (4, 7, 9); in a
// vessel of 10, t = 0.01 puts the particle at (0.04, 0.07, 0.09), whose
// length 0.1208 fails the wall guard, so P = 0 + 7 + 9 = 16. The Windows
// generator's 41, 18467, 6334, ... give v1 = (2, 8, 6), length 0.102 at
// t = 0.01, so P = 0 + 8 + 6 = 14. T = P * 1000 / (6.02 * 1.38), and the
// stroke count is |v1| / (4 sqrt 2 * 1000), below 1.
std::string OneParticle() {
  return OnWindows() ? Transcript("14", "1685.2", "0") : Transcript("16", "1925.95", "0");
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
  ExpectSuccess("1 1 1 1\n", OnWindows() ? Transcript("1400", "168.52", "1")
                                         : Transcript("1600", "192.595", "2"));
}

TEST(Dialogue, NoParticlesHaveNoTemperature) {
  ExpectSuccess("0\n1 1 1\n", Transcript("0", "-nan", "0"));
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
      {"\x1b[A", count + R"("\x1B[A")", first},
      // A byte order mark, as some editors begin a file with, is no blank:
      // the first token holds it, shown escaped.
      {"\xef\xbb\xbf"
       "1000 10 10 10\n",
       count + "\"\\xEF\\xBB\\xBF"
               "1000\"",
       first},
      {"\xe2\x80\x8b\n", count + R"("\xE2\x80\x8B")", first},  // a zero width space
      // Not at a terminal, nothing is asked again.
      {"abc\n1 10 10 10\n", count + "\"abc\"", first},
      {"2", "the vessel's first" + extent + "the end of input", kPrompts},
      {"2 10 10", "the vessel's third" + extent + "the end of input", kPrompts},
      {"2 ten 10 10", "the vessel's first" + extent + "\"ten\"", kPrompts},
      {"2 10 1,5 10", "the vessel's second" + extent + "\"1,5\"", kPrompts},
      {"2 10 x 10\n1 1 1\n", "the vessel's second" + extent + "\"x\"", kPrompts},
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

// Regression: an unguarded reproduction of glibc's generator would print a
// plainly different gas for another rand().
TEST(Dialogue, AnotherRandGivesTheModelsRunForIt) {
  const OtherRand other;
  if (!other.Active()) GTEST_SKIP() << "no other rand() to put in front";
  for (const std::int32_t count : {1, 3, 200, 1000}) {
    for (const char *vessel : {"10 10 10", "-3 4 5", "1e9 1e9 1e9"}) {
      ExpectSuccess(std::to_string(count) + "\n" + vessel + "\n",
                    kPrompts + ReportOf(count, vessel, OtherRand::Draws()));
    }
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

#if defined(__linux__)
using terminal::Conversation;
using terminal::Converse;
using terminal::ReadUntil;
using terminal::StartOnTerminal;
using terminal::Type;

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

std::size_t Occurrences(const std::string &text, const std::string &part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

const std::string kCountPrompt = "Input count of particles in vessel: \r\n";
const std::string kVesselPrompt = "Input size of vessel: \r\n";

// The message for a count refused, and the prompt again, as a terminal
// shows them.
std::string CountAgain(const std::string &quoted) {
  return "perfektgas: the count of particles must be a whole number from 0 to 2147483647, got " +
         quoted + "\r\n" + kCountPrompt;
}

// At a terminal a value mistyped gets its message and the prompt again,
// as often as it takes.
TEST(Dialogue, OnATerminalAMistypedCountIsAskedAgain) {
  if (OnWindows()) GTEST_SKIP() << "the Windows console is tested under Wine";
  const Conversation run = Converse({
      {kCountPrompt, "abc\n"},
      {CountAgain("\"abc\""), "100O\n"},
      {CountAgain("\"100O\""), "1\n"},
      {kVesselPrompt, "10 10 10\n"},
      {"Press Enter to continue . . .", "\n"},
  });
  EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.seen;
  EXPECT_NE(run.seen.find("Pressure: 16\r\n"), std::string::npos) << run.seen;
  EXPECT_EQ(Occurrences(run.seen, kCountPrompt), 3u) << run.seen;
}

// The rest of the line of a value refused is dropped, not read as the
// next values.
TEST(Dialogue, OnATerminalTheRestOfARefusedLineIsDropped) {
  if (OnWindows()) GTEST_SKIP() << "the Windows console is tested under Wine";
  const Conversation run = Converse({
      {kCountPrompt, "abc 2 10 10 10\n"},
      {CountAgain("\"abc\""), "1 10 10 10\n"},
      {"Press Enter to continue . . .", "\n"},
  });
  EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.seen;
  EXPECT_NE(run.seen.find("Pressure: 16\r\n"), std::string::npos) << run.seen;
  EXPECT_EQ(Occurrences(run.seen, kCountPrompt), 2u) << run.seen;
  EXPECT_EQ(Occurrences(run.seen, kVesselPrompt), 1u) << run.seen;
}

// A bad second extent asks for all three again: one particle in a unit
// vessel (1600), not in 10 1 1.
TEST(Dialogue, OnATerminalABadExtentAsksForTheWholeVesselAgain) {
  if (OnWindows()) GTEST_SKIP() << "the Windows console is tested under Wine";
  const std::string again =
      "perfektgas: the vessel's second extent must be a decimal number from -1.79769e+308 to "
      "1.79769e+308, got \"x\"\r\n" +
      kVesselPrompt;
  const Conversation run = Converse({
      {kCountPrompt, "1\n"},
      {kVesselPrompt, "10 x 10\n"},
      {again, "1 1 1\n"},
      {"Press Enter to continue . . .", "\n"},
  });
  EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.seen;
  EXPECT_NE(run.seen.find("Pressure: 1600\r\n"), std::string::npos) << run.seen;
  EXPECT_EQ(Occurrences(run.seen, kVesselPrompt), 2u) << run.seen;
}

// Regression: a value typed and ended by the end of input (Ctrl-D twice:
// one sends the line, the other finds nothing more) left the cursor after
// its echo, and the next prompt, the report or the message that ends the
// run went on on the value's line.
TEST(Dialogue, OnATerminalAValueEndedByTheEndOfInputLeavesItsLine) {
  if (OnWindows()) GTEST_SKIP() << "the Windows console is tested under Wine";
  const std::string extent =
      " extent must be a decimal number from -1.79769e+308 to 1.79769e+308, got the end of "
      "input\r\n";
  struct Case {
    std::vector<terminal::Exchange> exchanges;
    std::string seen;  // all the terminal shows
    int status;
  };
  const Case cases[] = {
      {{{kCountPrompt, "1\x04\x04"}},
       kCountPrompt + "1\r\n" + kVesselPrompt + "perfektgas: the vessel's first" + extent,
       1},
      {{{kCountPrompt, "1\n"}, {kVesselPrompt, "10 10\x04\x04"}},
       kCountPrompt + "1\r\n" + kVesselPrompt + "10 10\r\nperfektgas: the vessel's third" + extent,
       1},
      // The pause finds the end of input too, and ends its own line.
      {{{kCountPrompt, "1\n"}, {kVesselPrompt, "10 10 10\x04\x04"}},
       kCountPrompt + "1\r\n" + kVesselPrompt +
           "10 10 10\r\nPressure: 16\r\nTemperature: 1925.95\r\nThe number of strokes of the "
           "gas particles: 0\r\nPress Enter to continue . . .\r\n",
       0},
  };
  for (const Case &x : cases) {
    const Conversation run = Converse(x.exchanges);
    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == x.status) << run.seen;
    EXPECT_EQ(run.seen, x.seen);
  }
}

// The end of input is no value to ask for again.
TEST(Dialogue, OnATerminalTheEndOfInputStillEndsTheRun) {
  if (OnWindows()) GTEST_SKIP() << "the Windows console is tested under Wine";
  const Conversation run = Converse({
      {kCountPrompt, "abc\n"}, {CountAgain("\"abc\""), "\x04"},  // Ctrl-D at the start of a line
  });
  EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 1) << run.seen;
  const std::string end =
      "perfektgas: the count of particles must be a whole number from 0 to 2147483647, got the "
      "end of input\r\n";
  EXPECT_EQ(run.seen.substr(run.seen.size() - std::min(run.seen.size(), end.size())), end)
      << run.seen;
}
#endif

}  // namespace
