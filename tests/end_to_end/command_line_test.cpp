// End to end: the program's command line, its options and the run of the
// values given on it (see program.h for how the program is started).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/cpu_features.h"
#include "program/options.h"
#include "support/arguments.h"
#include "support/program.h"
#include "support/reference.h"

namespace {

// The usage text of the program under test: the Windows program, whose zip
// has no manual page, points to its README.txt instead.
std::string ProgramsUsage() {
  std::string text = Usage();
  const std::string manual = "man perfektgas\n";
  if (OnWindows() && text.size() >= manual.size()) {
    text.replace(text.size() - manual.size(), manual.size(), "README.txt, beside perfektgas.exe\n");
  }
  return text;
}

TEST(CommandLine, HelpAndVersionAnswerWithoutTheDialogue) {
  const std::string usage = ProgramsUsage();
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--help"}, usage},
      {{"-h"}, usage},
      {{"--he"}, usage},
      {{"--help", "10"}, usage},
      {{"--seed", "5", "--help", "1", "2", "3", "4"}, usage},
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
      {{"--s", "1", "1", "1", "1"}, "option \"--s\" is ambiguous: --seed, --summary or --state"},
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

// PERFEKTGAS_SIMD chooses a path no wider than the processor has, with the
// very report of every other path; a name of no path, or of one the
// processor lacks, is refused before any run, with nothing written.
TEST(CommandLine, SimdChoosesAPathTheProcessorHasAndRefusesAnyOther) {
  // The program's processor: under an emulator one of another kind, for
  // which the program has the generic code alone.
  const Simd widest = Emulated() ? Simd::kGeneric : WidestSimd();
  Start plain;
  plain.arguments = {"--precise", "300007", "1e14", "2e14", "3e14"};
  const Outcome reference = RunProgram(plain);
  ASSERT_EQ(reference.status, 0) << reference.err;
  const std::string unknown = "expected generic, avx2 or avx512, read ";
  const std::string wider = "expected a path this processor has (" + SimdNames(widest) + "), read ";
  const struct {
    std::string text;
    Simd path;  // the path it names; kGeneric for none
    bool names_one;
  } kCases[] = {
      {"", widest, true},
      {"generic", Simd::kGeneric, true},
      {"avx2", Simd::kAvx2, true},
      {"avx512", Simd::kAvx512, true},
      {"AVX512", Simd::kGeneric, false},
      {"avx512 ", Simd::kGeneric, false},
      {"sse2", Simd::kGeneric, false},
  };
  for (const auto &c : kCases) {
    Start run = plain;
    run.environment = {{"PERFEKTGAS_SIMD", c.text}};
    const Outcome outcome = RunProgram(run);
    const std::string quoted = "\"" + c.text + "\"";
    if (c.names_one && c.path <= widest) {
      EXPECT_EQ(outcome.status, 0) << c.text;
      EXPECT_EQ(outcome.out, reference.out) << c.text;
      EXPECT_EQ(outcome.err, "") << c.text;
    } else {
      EXPECT_EQ(outcome.status, 1) << c.text;
      EXPECT_EQ(outcome.out, "") << c.text;
      EXPECT_EQ(
          outcome.err,
          Lines("perfektgas: PERFEKTGAS_SIMD: " + (c.names_one ? wider : unknown) + quoted + "\n"))
          << c.text;
    }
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

}  // namespace
