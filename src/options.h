// The command line: the program is a dialogue and takes no values on it,
// only the two requests every console tool answers.
#ifndef PERFEKTGAS_OPTIONS_H
#define PERFEKTGAS_OPTIONS_H

#include <string>

enum class Request {
  kRun,      // no arguments: the dialogue
  kHelp,     // -h or --help
  kVersion,  // --version
};

// What the arguments after the program's name ask for; the first decides
// when there are several. Throws a Failure with kBadInput naming the first
// argument that is none of the above.
Request ReadArguments(int argc, const char *const argv[]);

// The text --help prints: what the program asks, what it reports, its
// exit statuses.
std::string Usage();

// The line --version prints: the program's name and version.
std::string VersionLine();

#endif
