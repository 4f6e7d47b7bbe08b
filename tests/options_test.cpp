/*
 * Checks how the command line is turned into a Request, how an unknown argument is refused, and
 * the layout of the help text. The first two tests go through Read, which puts a program name in
 * front of the arguments as main would receive them. The last one takes the text of Usage apart
 * line by line.
 */
#include "options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "failure.h"

namespace {

// Reads the arguments as the program would get them after its name.
Request Read(std::vector<const char *> arguments) {
  // No null pointer follows the last argument, unlike in main's argv, so ReadArguments has to stop
  // by the count.
  arguments.insert(arguments.begin(), "perfektgas");
  return ReadArguments(static_cast<int>(arguments.size()), arguments.data());
}

TEST(ReadArguments, KnowsHelpAndVersionAndRunsWithoutArguments) {
  // With both options given the first one decides, which is why the pair appears in both orders.
  const std::pair<std::vector<const char *>, Request> cases[] = {
      {{}, Request::kRun},
      {{"--help"}, Request::kHelp},
      {{"-h"}, Request::kHelp},
      {{"--version"}, Request::kVersion},
      {{"--version", "--help"}, Request::kVersion},
      {{"-h", "--version"}, Request::kHelp},
  };
  for (const auto &[arguments, request] : cases) {
    EXPECT_EQ(Read(arguments), request) << arguments.size() << " arguments";
  }
}

TEST(ReadArguments, RefusesAnythingElseNamingIt) {
  // One unknown argument spoils the whole line, whether it stands before or after a valid option.
  // Control bytes, quotes and backslashes are escaped, so they cannot act on the terminal.
  const std::pair<std::vector<const char *>, std::string> cases[] = {
      {{"10"}, "\"10\""},
      {{"--helps"}, "\"--helps\""},
      {{"-help"}, "\"-help\""},
      {{"-v"}, "\"-v\""},
      {{"-"}, "\"-\""},
      {{"--"}, "\"--\""},
      {{""}, "\"\""},
      {{"--help", "x"}, "\"x\""},
      {{"a b", "--version"}, "\"a b\""},
      {{"\x1b[2J\"\\"}, "\"\\x1B[2J\\x22\\x5C\""},
  };
  for (const auto &[arguments, quoted] : cases) {
    try {
      Read(arguments);
      ADD_FAILURE() << quoted << " accepted";
    } catch (const Failure &failure) {
      EXPECT_EQ(failure.status(), kBadInput);
      EXPECT_EQ(std::string(failure.what()),
                "unknown argument " + quoted + "; see perfektgas --help");
    }
  }
}

TEST(Usage, NamesTheOptionsAndEveryExitStatus) {
  const std::string usage = Usage();
  for (const char *part : {"Usage: perfektgas [--help | --version]\n", "-h, --help", "--version",
                           "\n  0  ", "\n  1  ", "\n  2  ", "\n  3  "}) {
    EXPECT_NE(usage.find(part), std::string::npos) << part;
  }
  // Fits an 80-column terminal.
  std::size_t start = 0;
  // Measures up to each newline, which is not counted, so a line may have 79 characters. Text
  // after the last newline would go unmeasured; the check at the end rules that out.
  for (std::size_t end = usage.find('\n'); end != std::string::npos;
       start = end + 1, end = usage.find('\n', start)) {
    EXPECT_LT(end - start, 80u) << usage.substr(start, end - start);
  }
  EXPECT_EQ(usage.back(), '\n');
}

}  // namespace
