// The command line: options first, then either no values (the dialogue)
// or the run's four values.
#ifndef PERFEKTGAS_PROGRAM_OPTIONS_H
#define PERFEKTGAS_PROGRAM_OPTIONS_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "study/face.h"

enum class Request {
  kRun,      // a run: the dialogue, or with the values given
  kHelp,     // -h or --help
  kVersion,  // --version
};

struct Options {
  Request request = Request::kRun;    // of --help and --version, the first given
  bool precise = false;               // --precise: the report's doubles in full
  std::optional<std::uint32_t> seed;  // --seed S: the gas of srand(S); the last given
  // --seed's value as given, when a list or a range of seeds for a study
  // (checked by the study), else empty.
  std::string seeds;
  std::optional<Format> format;  // --format=FORMAT: the runs as a table
  bool summary = false;          // --summary: a summary of each group of seeds
  bool state = false;            // --state: the run state's columns too
  // --particles=LIST: the particles of these indices written as rows, of
  // the gas of COUNT, the one value then given; the last given.
  std::optional<std::string> particles;
  // --plot=FILE: a picture of the study written to FILE, the last given;
  // the file is checked, with the study, before any run.
  std::optional<std::string> plot;
  // COUNT A B C as given, or empty for the dialogue; checked as typed
  // values are, by the run.
  std::vector<std::string> values;
};

// The options and values after the program's name, read by getopt_long:
// options come first, `--` ends them, a long option may be shortened to
// any unambiguous prefix, and the first argument that is no option starts
// the values. Throws a FaceError with kBadInput and usage(), whose message
// names the argument and points to --help, for an unknown option (in a
// group of short options, the character and the group), an option without
// its value or with one it takes none, a seed that is not a whole number
// from 0 to 4294967295 (or a list or range of them), a format other than
// table, csv or json, and, when a run is asked for, an option among the
// values (unless `--` came before them; a negative extent is no option), a
// count of values other than none or four, or an option of a study
// (--format, --summary, --state, --plot, a list of seeds) without the
// values; with --particles, values other than COUNT alone, a list of
// seeds, or --summary, --state or --plot beside it. Can be called again
// for other arguments.
Options ReadArguments(int argc, char *const argv[]);

// Whether the call with values is a study: a list or a range among them
// or in --seed, or --format, --summary, --state or --plot; never with
// --particles.
bool IsStudy(const Options &options);

// The values: COUNT A B C and the seeds, as given.
ValueTexts ValueTextsOf(const Options &options);

// The study the options ask for (see IsStudy), titled by `title` when it
// draws a picture. Its runs are written as a table where there are more
// than one, or with --format, --summary or --state; a call whose lists give
// one value each is that single run, with its report (FaceStudy::SingleRun).
FaceRequest StudyRequestOf(const Options &options, const std::string &title);

// Every long option, "--help" and on, in the order --help lists them.
std::vector<std::string> OptionNames();

// The text --help prints: the forms of the command line, what the program
// asks and reports, its options and exit statuses.
std::string Usage();

// The text --version prints: the program's name and version, its
// copyright and licence.
std::string VersionText();

#endif
