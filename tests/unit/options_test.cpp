#include "program/options.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/failure_of.h"
#include "version.h"

namespace {

// Reads the arguments as the program would get them after its name.
Options Read(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), "perfektgas");
  std::vector<char *> argv;
  argv.reserve(arguments.size());
  for (std::string &argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  return ReadArguments(static_cast<int>(arguments.size()), argv.data());
}

// The arguments joined for a test's message.
std::string Joined(const std::vector<std::string> &arguments) {
  std::string joined;
  for (const std::string &argument : arguments) joined += " [" + argument + "]";
  return joined;
}

using Values = std::vector<std::string>;

TEST(ReadArguments, ReadsOptionsThenValues) {
  struct Case {
    std::vector<std::string> arguments;
    Request request;
    bool precise;
    std::optional<std::uint32_t> seed;
    Values values;
  };
  const Values run = {"1000", "-1", "2", "0.5"};
  const Case cases[] = {
      {{}, Request::kRun, false, std::nullopt, {}},
      {{"--help"}, Request::kHelp, false, std::nullopt, {}},
      {{"-h"}, Request::kHelp, false, std::nullopt, {}},
      {{"-hh"}, Request::kHelp, false, std::nullopt, {}},
      {{"--version"}, Request::kVersion, false, std::nullopt, {}},
      {{"--vers"}, Request::kVersion, false, std::nullopt, {}},
      {{"--v"}, Request::kVersion, false, std::nullopt, {}},
      {{"--h"}, Request::kHelp, false, std::nullopt, {}},
      {{"--version", "--help"}, Request::kVersion, false, std::nullopt, {}},
      {{"-h", "--version"}, Request::kHelp, false, std::nullopt, {}},
      // Asked for help, no run: its values need not be complete.
      {{"--help", "10"}, Request::kHelp, false, std::nullopt, {"10"}},
      {{"1000", "-1", "2", "0.5"}, Request::kRun, false, std::nullopt, run},
      {{"--", "1000", "-1", "2", "0.5"}, Request::kRun, false, std::nullopt, run},
      {{"--"}, Request::kRun, false, std::nullopt, {}},
      {{"--precise"}, Request::kRun, true, std::nullopt, {}},
      {{"--pre", "1000", "-1", "2", "0.5"}, Request::kRun, true, std::nullopt, run},
      {{"--seed", "0"}, Request::kRun, false, 0u, {}},
      {{"--seed=4294967295"}, Request::kRun, false, 4294967295u, {}},
      {{"--se=007", "--precise"}, Request::kRun, true, 7u, {}},
      {{"--seed", "5", "--seed", "6"}, Request::kRun, false, 6u, {}},
      // Values are no options: whatever follows the first one is a value.
      {{"--seed", "1", "--", "--precise", "1", "2", "3"},
       Request::kRun,
       false,
       1u,
       {"--precise", "1", "2", "3"}},
      // Asked for help, values that look like options are not looked at.
      {{"-h", "1", "--precise", "2", "3"},
       Request::kHelp,
       false,
       std::nullopt,
       {"1", "--precise", "2", "3"}},
      // Negative extents are values, not options.
      {{"1", "-2", "-.5", "-0"}, Request::kRun, false, std::nullopt, {"1", "-2", "-.5", "-0"}},
      {{"", "", "", ""}, Request::kRun, false, std::nullopt, {"", "", "", ""}},
      {{"-", "1", "1", "1"}, Request::kRun, false, std::nullopt, {"-", "1", "1", "1"}},
  };
  for (const Case &x : cases) {
    const Options options = Read(x.arguments);
    EXPECT_EQ(options.request, x.request) << Joined(x.arguments);
    EXPECT_EQ(options.precise, x.precise) << Joined(x.arguments);
    EXPECT_EQ(options.seed, x.seed) << Joined(x.arguments);
    EXPECT_EQ(options.values, x.values) << Joined(x.arguments);
  }
}

// --plot takes a file, given in either form; the last one counts.
TEST(ReadArguments, ReadsThePictureFile) {
  const std::pair<std::vector<std::string>, std::optional<std::string>> cases[] = {
      {{"1,2", "1", "1", "1"}, std::nullopt},
      {{"--plot=a.svg", "1,2", "1", "1", "1"}, "a.svg"},
      {{"--plot", "b c.svg", "1,2", "1", "1", "1"}, "b c.svg"},
      {{"--pl=a.svg", "--plot", "", "1,2", "1", "1", "1"}, ""},
      {{"--plot=-", "1,2", "1", "1", "1"}, "-"},
  };
  for (const auto &[arguments, plot] : cases) {
    const Options options = Read(arguments);
    EXPECT_EQ(options.plot, plot) << Joined(arguments);
    EXPECT_EQ(options.values.size(), 4u) << Joined(arguments);
  }
}

// --state asks for the table even of a single run: the plain report stays
// the one without it.
TEST(ReadArguments, ReadsTheStateAsAnOptionOfAStudy) {
  const std::pair<std::vector<std::string>, bool> cases[] = {
      {{"1000", "1", "1", "1"}, false},
      {{"--state", "1000", "1", "1", "1"}, true},
      {{"--st", "--precise", "1000", "1", "1", "1"}, true},
  };
  for (const auto &[arguments, state] : cases) {
    const Options options = Read(arguments);
    EXPECT_EQ(options.state, state) << Joined(arguments);
    EXPECT_EQ(IsStudy(options), state) << Joined(arguments);
    EXPECT_EQ(!FaceStudy(StudyRequestOf(options, "")).SingleRun(), state) << Joined(arguments);
  }
}

// --particles takes its indices as given, for the study layer to read, and
// COUNT alone: no study, whatever its format.
TEST(ReadArguments, ReadsTheParticlesWithTheCountAlone) {
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--particles=0..9", "1000"}, "0..9"},
      {{"--particles", "5,1", "--format=csv", "--seed", "3", "1000"}, "5,1"},
      {{"--pa=x", "1000"}, "x"},
  };
  for (const auto &[arguments, indices] : cases) {
    const Options options = Read(arguments);
    EXPECT_EQ(options.particles, indices) << Joined(arguments);
    EXPECT_EQ(options.values, Values{"1000"}) << Joined(arguments);
    EXPECT_FALSE(IsStudy(options)) << Joined(arguments);
  }
}

// Arguments the reading refuses, with the message it gives (before the
// pointer to the help, which every such message ends with).
struct Refusal {
  std::vector<std::string> arguments;
  std::string message;
};

void ExpectRefused(const std::vector<Refusal> &refusals) {
  const std::string help = "; see perfektgas --help";
  for (const Refusal &refusal : refusals) {
    EXPECT_EQ(FailureOf([&] { Read(refusal.arguments); }, kBadInput), refusal.message + help)
        << Joined(refusal.arguments);
  }
}

TEST(ReadArguments, RefusesAnUnknownOptionByItsName) {
  ExpectRefused({
      {{"--helps"}, "unknown option \"--helps\""},
      {{"--count=10"}, "unknown option \"--count=10\""},
      {{"-help"}, R"(unknown option "e" in "-help")"},
      {{"-v"}, "unknown option \"-v\""},
      {{"-hx"}, R"(unknown option "x" in "-hx")"},
      {{"-xh"}, R"(unknown option "x" in "-xh")"},
      // A '-' in a group is a character of it like any other.
      {{"-h-"}, R"(unknown option "-" in "-h-")"},
      {{"-h--"}, R"(unknown option "-" in "-h--")"},
      // A character of several bytes is named whole, and shown as any token.
      {{"-h\xc3\xa9"}, "unknown option \"\xc3\xa9\" in \"-h\xc3\xa9\""},
      {{"-\xc3\xa9"}, "unknown option \"-\xc3\xa9\""},
      {{"-\xf0\x9f\x98\x80h"}, "unknown option \"\xf0\x9f\x98\x80\" in \"-\xf0\x9f\x98\x80h\""},
      {{"-h\xe2\x80\x8b"}, R"(unknown option "\xE2\x80\x8B" in "-h\xE2\x80\x8B")"},
      {{"-h\xc3"}, R"(unknown option "\xC3" in "-h\xC3")"},  // a byte of no character
      {{"--help", "-x"}, "unknown option \"-x\""},
      {{"--\x1b[2J\"\\"}, R"(unknown option "--\x1B[2J\x22\x5C")"},
  });
}

TEST(ReadArguments, RefusesAValueAnOptionDoesNotTakeAndAMissingOne) {
  ExpectRefused({
      {{"--help=yes"}, "option \"--help=yes\" takes no value"},
      {{"--vers=1"}, "option \"--vers=1\" takes no value"},
      {{"--precise="}, "option \"--precise=\" takes no value"},
      {{"--seed"}, "option \"--seed\" needs a value"},
      {{"--precise", "--se"}, "option \"--se\" needs a value"},
      // --seed and --summary share it.
      {{"--s", "1"}, "option \"--s\" is ambiguous: --seed, --summary or --state"},
      {{"--s=1"}, "option \"--s=1\" is ambiguous: --seed, --summary or --state"},
      {{"--format"}, "option \"--format\" needs a value"},
      {{"--summary=yes"}, "option \"--summary=yes\" takes no value"},
      {{"--state=yes", "1", "1", "1", "1"}, "option \"--state=yes\" takes no value"},
      {{"--state"}, "option \"--state\" needs the values COUNT A B C as arguments"},
      {{"--particles"}, "option \"--particles\" needs a value"},
      {{"--particles=0"}, "option \"--particles\" takes the one value COUNT as an argument, got 0"},
      {{"--particles=0", "1", "1", "1", "1"},
       "option \"--particles\" takes the one value COUNT as an argument, got 4"},
      {{"--particles=0", "--state", "1"}, R"(option "--particles" goes with no "--state")"},
      {{"--summary", "--pa=0", "1"}, R"(option "--particles" goes with no "--summary")"},
      {{"--particles=0", "--plot=a.svg", "1"}, R"(option "--particles" goes with no "--plot")"},
      {{"--particles=0", "--seed=1,2", "1"}, R"(option "--particles" takes one seed, got "1,2")"},
      {{"--plot=p.svg"}, "option \"--plot\" needs the values COUNT A B C as arguments"},
      {{"--plot"}, "option \"--plot\" needs a value"},
      // --precise and --plot share it.
      {{"--p", "1", "1", "1", "1"},
       "option \"--p\" is ambiguous: --precise, --plot or --particles"},
  });
}

TEST(ReadArguments, RefusesAFormatOrSeedItCannotRead) {
  const std::string seed = "the seed must be a whole number from 0 to 4294967295, got ";
  ExpectRefused({
      {{"--format=TABLE", "1", "1", "1", "1"},
       "the format must be table, csv or json, got \"TABLE\""},
      {{"--seed", ""}, seed + "\"\""},
      {{"--seed="}, seed + "\"\""},
      {{"--seed", "--", "1", "1", "1", "1"}, seed + "\"--\""},  // the value, not the end
      {{"--seed=-1"}, seed + "\"-1\""},
      {{"--seed=+1"}, seed + "\"+1\""},
      {{"--seed= 1"}, seed + "\" 1\""},
      {{"--seed=1 "}, seed + "\"1 \""},
      {{"--seed=0x10"}, seed + "\"0x10\""},
      {{"--seed=1e3"}, seed + "\"1e3\""},
      {{"--seed=4294967296"}, seed + "\"4294967296\""},
      {{"--seed=99999999999999999999999"}, seed + "\"99999999999999999999999\""},
      {{"--seed=\xd9\xa3"}, seed + "\"\xd9\xa3\""},  // ARABIC-INDIC DIGIT THREE
  });
}

TEST(ReadArguments, RefusesValuesOtherThanFourAndOptionsAfterThem) {
  const std::string count = "a run takes the four values COUNT A B C, got ";
  const std::string late = "options come before the values COUNT A B C, got ";
  ExpectRefused({
      {{"10"}, count + "1"},
      {{"1000", "10", "10"}, count + "3"},
      {{"1000", "10", "10", "10", "10"}, count + "5"},
      {{"--", "1000"}, count + "1"},
      {{"1000", "10", "10", "10", "10", "10"}, count + "6"},
      {{"1000", "-1", "-2", "-3", "-4"}, count + "5"},
      {{"1000", "--seed", "5", "10", "10"}, late + R"("--seed" after "1000")"},
      {{"1000", "10", "10", "10", "--precise"}, late + R"("--precise" after "10")"},
      {{"1", "--precise", "2", "3"}, late + R"("--precise" after "1")"},
      {{"1", "2", "3", "-h"}, late + R"("-h" after "3")"},
      {{"1", "2", "3", "4", "--"}, late + R"("--" after "4")"},
      {{"--precise", "1", "2", "-x", "4"}, late + R"("-x" after "2")"},
  });
}

// Regression: a second reading went on where the first had stopped.
TEST(ReadArguments, StartsAgainFromTheFirstArgumentEachTime) {
  EXPECT_EQ(FailureOf([] { Read({"-hx"}); }, kBadInput),
            "unknown option \"x\" in \"-hx\"; see perfektgas --help");
  EXPECT_EQ(Read({"--seed", "3", "1", "2", "3", "4"}).seed, 3u);
  EXPECT_EQ(Read({"-h"}).request, Request::kHelp);
  EXPECT_EQ(Read({}).request, Request::kRun);
}

// Sets the environment variable `name` to `value`, or removes it for null;
// MinGW's C library has _putenv_s for both, and no setenv.
void SetVariable(const char *name, const char *value) {
#if defined(_WIN32)
  _putenv_s(name, value != nullptr ? value : "");
#else
  if (value != nullptr) {
    setenv(name, value, 1);
  } else {
    unsetenv(name);
  }
#endif
}

// Options come first whatever the environment asks of getopt.
TEST(ReadArguments, IgnoresPosixlyCorrect) {
  SetVariable("POSIXLY_CORRECT", "1");
  const Options options = Read({"--precise", "1000", "-1", "2", "0.5"});
  SetVariable("POSIXLY_CORRECT", nullptr);
  EXPECT_TRUE(options.precise);
  EXPECT_EQ(options.values, (Values{"1000", "-1", "2", "0.5"}));
}

TEST(Usage, ShowsEveryFormAndOptionAndEveryExitStatus) {
  const std::string usage = Usage();
  EXPECT_EQ(
      usage.rfind("Usage: perfektgas [OPTION]...\n  or:  perfektgas [OPTION]... COUNT A B C\n", 0),
      0u)
      << usage;
  for (const char *part :
       {"-h, --help", "--version", "--precise", "--seed=S", "--summary", "--plot=FILE",
        "--format=csv or\n  --format csv", "\n  0  ", "\n  1  ", "\n  2  ", "\n  3  "}) {
    EXPECT_NE(usage.find(part), std::string::npos) << part;
  }
  // Fits an 80-column terminal.
  std::size_t start = 0;
  for (std::size_t end = usage.find('\n'); end != std::string::npos;
       start = end + 1, end = usage.find('\n', start)) {
    EXPECT_LT(end - start, 80u) << usage.substr(start, end - start);
  }
  // The Windows zip has no manual page; its README.txt is the documentation.
#if defined(_WIN32)
  const std::string last = "\nFull documentation: README.txt, beside perfektgas.exe\n";
#else
  const std::string last = "\nFull documentation: man perfektgas\n";
#endif
  EXPECT_EQ(usage.substr(usage.size() - last.size()), last);
}

TEST(VersionText, FollowsTheGnuLayout) {
  EXPECT_EQ(VersionText(), std::string("perfektgas ") + PERFEKTGAS_VERSION +
                               "\n"
                               "Copyright (c) 2026 The perfektgas authors\n"
                               "License MIT: <https://opensource.org/licenses/MIT>.\n"
                               "This is free software: you are free to change and redistribute "
                               "it.\n"
                               "There is NO WARRANTY, to the extent permitted by law.\n");
}

// The options are written once, in the program's table: the usage text is
// made of it, and the manual page and the Windows readme name each one.
TEST(OptionNames, AreEachInTheUsageTheManualPageAndTheWindowsReadme) {
  const auto read = [](const std::string &path) {
    std::ifstream file(std::string(PERFEKTGAS_SOURCE_DIR) + "/" + path);
    EXPECT_TRUE(file) << path;
    return std::string(std::istreambuf_iterator<char>(file), {});
  };
  const std::string manual = read("man/perfektgas.1.in");
  const std::string readme = read("packaging/README-windows.txt");
  const std::vector<std::string> names = OptionNames();
  EXPECT_EQ(names,
            (std::vector<std::string>{"--help", "--version", "--precise", "--seed", "--format",
                                      "--summary", "--state", "--plot", "--particles"}));
  // The manual page's entry of an option: a line of bold type after ".TP".
  std::vector<std::string> entries;
  std::istringstream lines(manual);
  std::string before;
  for (std::string line; std::getline(lines, line); before = line) {
    if (before == ".TP" && line.rfind(".B", 0) == 0) entries.push_back(line);
  }
  for (const std::string &name : names) {
    EXPECT_NE(Usage().find(" " + name), std::string::npos) << name;
    const std::string roff = "\\-\\-" + name.substr(2);
    EXPECT_TRUE(std::any_of(entries.begin(), entries.end(), [&](const std::string &entry) {
      return entry.find(roff) != std::string::npos;
    })) << name;
    EXPECT_NE(readme.find("\n    " + name + " "), std::string::npos) << name;
  }
}

}  // namespace
