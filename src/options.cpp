#include "options.h"

#include <cstdio>

#include "failure.h"

// The build passes in the version its project declares.
#ifndef PERFEKTGAS_VERSION
#error "PERFEKTGAS_VERSION must name the program's version"
#endif

namespace {

// The argument as a message shows it: in double quotes, with control
// characters, the quote and the backslash written as \xHH, so that the
// message stays one line that the terminal shows as it is.
std::string Quote(const std::string &argument) {
  std::string quoted = "\"";
  for (const char ch : argument) {
    const auto byte = static_cast<unsigned char>(ch);
    if (byte >= 0x20 && byte != 0x7f && byte != '"' && byte != '\\') {
      quoted += ch;
    } else {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      quoted += escaped;
    }
  }
  return quoted + '"';
}

}  // namespace

Request ReadArguments(int argc, const char *const argv[]) {
  Request request = Request::kRun;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    Request asked = Request::kRun;
    if (argument == "-h" || argument == "--help") {
      asked = Request::kHelp;
    } else if (argument == "--version") {
      asked = Request::kVersion;
    } else {
      throw Failure(kBadInput, "unknown argument " + Quote(argument) + "; see perfektgas --help");
    }
    if (request == Request::kRun) request = asked;
  }
  return request;
}

std::string Usage() {
  return "Usage: perfektgas [--help | --version]\n"
         "\n"
         "Simulates an ideal gas of particles in a box-shaped vessel, one run per call.\n"
         "Asks on standard input for the count of particles (a whole number from 0 to\n"
         "2147483647), draws and moves them, then asks for the vessel's three extents\n"
         "(decimal numbers), and prints the pressure of the gas, its temperature and\n"
         "the number of strokes of the gas particles.\n"
         "\n"
         "Options:\n"
         "  -h, --help     print this text and exit\n"
         "      --version  print the program's name and version and exit\n"
         "\n"
         "Exit status:\n"
         "  0  the run was reported\n"
         "  1  bad input, unreadable standard input, or an unknown argument\n"
         "  2  not enough memory for the run\n"
         "  3  standard output could not be written\n";
}

std::string VersionLine() { return std::string("perfektgas ") + PERFEKTGAS_VERSION + "\n"; }
