#include "program/options.h"

#include <getopt.h>

#include <algorithm>
#include <cctype>
#include <limits>
#include <string>
#include <vector>

#include "console/study_output.h"
#include "study/face.h"
#include "version.h"

namespace {

// A usage error: its message points to --help.
FaceError UsageError(const std::string &message) { return {FaceStatus::kBadInput, message, true}; }

// A token as the program's messages quote it.
std::string Quote(const std::string &token) { return QuoteText(token); }

// What getopt_long returns for the long options without a short one.
enum : int {
  kVersionOption = 256,
  kPreciseOption,
  kSeedOption,
  kFormatOption,
  kSummaryOption,
  kStateOption,
  kPlotOption,
  kParticlesOption
};

// '+': the options end at the first argument that is none, as a count
// never starts with '-' and an extent may; this holds whatever
// POSIXLY_CORRECT says, on every C library. ':' after it: no message of
// getopt's own, whatever opterr is.
constexpr char kShortOptions[] = "+:h";

// Each option written once: getopt_long's table is made of these, and so
// are the usage text's lines; the manual page and the Windows readme are
// held to the names by the tests.
struct OptionEntry {
  const char *name;   // the long name, without "--"
  int has_arg;        // no_argument or required_argument
  int code;           // what getopt_long returns for it
  const char *shown;  // as the usage text shows it, "-h, --help"
  const char *help;   // the usage text's lines on it, each ended by '\n'
};
const OptionEntry kOptions[] = {
    {"help", no_argument, 'h', "-h, --help", "print this text and exit\n"},
    {"version", no_argument, kVersionOption, "    --version",
     "print the program's version, copyright and licence and exit\n"},
    {"precise", no_argument, kPreciseOption, "    --precise",
     "print the pressure and the temperature in the shortest form\n"
     "that reads back to the very same double, not in six digits\n"},
    {"seed", required_argument, kSeedOption, "    --seed=S",
     "draw the gas of srand(S), S a whole number from 0 to\n"
     "4294967295, instead of the unseeded one; a list of seeds\n"
     "for a study\n"},
    {"format", required_argument, kFormatOption, "    --format=F",
     "print the runs as a table of format F: table (aligned under\n"
     "one header line, the default for a study), csv or json\n"
     "(JSON Lines); for a single run too\n"},
    {"summary", no_argument, kSummaryOption, "    --summary",
     "print one row per group of runs that differ only in the seed:\n"
     "their number, and the mean, sample standard deviation,\n"
     "standard error, least and greatest of each quantity\n"},
    {"state", no_argument, kStateOption, "    --state",
     "print the runs as a table with the run state each leaves\n"
     "too: t, dlr, ri, v, P1, P2, P3 and whether the wall guard\n"
     "held (guard); with --summary, their statistics and the\n"
     "runs whose guard held (guard_held)\n"},
    {"plot", required_argument, kPlotOption, "    --plot=FILE",
     "also draw the study as an SVG picture in FILE: pressure,\n"
     "temperature and strokes against the one of COUNT, A, B, C\n"
     "that varies, with a curve for each value of a second one;\n"
     "FILE is replaced whole after the last run, or left as it was\n"},
    {"particles", required_argument, kParticlesOption, "    --particles=I",
     "print, for the gas of COUNT (the one value then), a row for\n"
     "each particle of the indices I, a list or range of them:\n"
     "its index, drawn position r1 and velocity v1, velocity v2\n"
     "after the collisions and position r2 after the flight\n"},
};

// getopt_long's table of kOptions, ended by its null entry.
const std::vector<option> &LongOptionTable() {
  static const std::vector<option> table = [] {
    std::vector<option> made;
    for (const OptionEntry &entry : kOptions) {
      made.push_back({entry.name, entry.has_arg, nullptr, entry.code});
    }
    made.push_back({nullptr, 0, nullptr, 0});
    return made;
  }();
  return table;
}

// The usage text's line of an option shown as `shown`, with its `help`:
// the help starts in column 17, on the next line where `shown` reaches it.
std::string OptionLines(const std::string &shown, const std::string &help) {
  constexpr std::size_t kHelpColumn = 17;
  const std::string indent(kHelpColumn, ' ');
  std::string lines = "  " + shown;
  lines += lines.size() + 2 <= kHelpColumn ? std::string(kHelpColumn - lines.size(), ' ')
                                           : "\n" + indent;
  for (std::size_t at = 0; at < help.size();) {
    const std::size_t end = help.find('\n', at) + 1;
    if (at > 0) lines += indent;
    lines += help.substr(at, end - at);
    at = end;
  }
  return lines;
}

// The usage text's lines of every option, and of `--`.
std::string OptionsText() {
  std::string text;
  for (const OptionEntry &entry : kOptions) text += OptionLines(entry.shown, entry.help);
  return text + OptionLines("    --", "end the options\n");
}

// Where the whole documentation is: the manual page, or in the Windows
// zip, which has no manual page, the README.txt beside the program.
#if defined(_WIN32)
constexpr const char *kDocumentation = "README.txt, beside perfektgas.exe";
#else
constexpr const char *kDocumentation = "man perfektgas";
#endif

// The long options a name or a prefix of one names: the one it names in
// full, or every one it begins.
std::vector<const option *> LongOptions(const std::string &name) {
  std::vector<const option *> found;
  for (const option *known = LongOptionTable().data(); known->name != nullptr; ++known) {
    if (name == known->name) return {known};
    if (std::string(known->name).rfind(name, 0) == 0) found.push_back(known);
  }
  return found;
}

// The message for the short option refused in `argument`, a group of
// short options after one '-': the first character there that is none of
// kShortOptions, whole even where it takes several bytes, and the group
// it came from when it holds more. Worked out from the argument, since C
// libraries differ in what getopt_long says of the character: one gives
// NUL for a '-' in the group, and a byte is only part of a character.
std::string UnknownShort(const std::string &argument) {
  const std::string known = std::string(kShortOptions).substr(2);
  for (std::size_t at = 1; at < argument.size(); ++at) {
    if (known.find(argument[at]) != std::string::npos) continue;
    const std::string character = argument.substr(at, CharacterBytes(argument, at));
    if (argument.size() == 1 + character.size()) return "unknown option " + Quote(argument);
    return "unknown option " + Quote(character) + " in " + Quote(argument);
  }
  return "unknown option " + Quote(argument);  // not reached: getopt_long refused one
}

// The message for the option getopt_long refused in `argument`, the
// argument it was reading. Worked out here from the argument rather than
// from getopt_long's return value, which C libraries give differently for
// these cases, so that the message is the same everywhere.
std::string Refusal(const std::string &argument) {
  if (argument.rfind("--", 0) != 0) return UnknownShort(argument);
  const std::size_t equals = argument.find('=');
  const std::vector<const option *> named = LongOptions(argument.substr(2, equals - 2));
  if (named.empty()) return "unknown option " + Quote(argument);
  if (named.size() > 1) {
    std::string choices;
    for (std::size_t i = 0; i < named.size(); ++i) {
      choices += (i == 0 ? "" : i + 1 == named.size() ? " or " : ", ");
      choices += std::string("--") + named[i]->name;
    }
    return "option " + Quote(argument) + " is ambiguous: " + choices;
  }
  if (named.front()->has_arg == no_argument) {
    return "option " + Quote(argument) + " takes no value";
  }
  return "option " + Quote(argument) + " needs a value";
}

// Whether a value would be read as an option, had it come before the
// values: a '-' and then anything but what starts a negative extent, the
// digits and the point, or the words for an infinity or a NaN ("-inf",
// "-nan"), which get the extent's own message. No count or extent that can
// be accepted looks so.
bool LooksLikeOption(const std::string &value) {
  if (value.size() < 2 || value[0] != '-') return false;
  if ((value[1] >= '0' && value[1] <= '9') || value[1] == '.') return false;
  std::string word = value.substr(1, 3);
  for (char &letter : word)
    letter = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
  return word != "inf" && word != "nan";
}

// The format of --format=FORMAT.
Format FormatOf(const std::string &name) {
  if (const std::optional<Format> format = FormatNamed(name)) return *format;
  throw UsageError("the format must be " + FormatNames() + ", got " + Quote(name));
}

// Sets getopt_long back to its start, so that it reads a new argv from its
// first argument. glibc takes optind 0 as the request to start again,
// POSIXLY_CORRECT and all; MinGW-w64's, of BSD descent, takes it as
// optreset too, and starts from argument 1.
void RestartOptions() {
  optind = 0;
  opterr = 0;
}

// Before: options.values hold the arguments after the options, `ended`
// says whether `--` ended those. After: they are none or the four values,
// and no study option stands without them; else a usage error is thrown.
void CheckValues(const Options &options, bool ended) {
  const std::size_t given = options.values.size();
  if (options.particles) {
    const char *beside = options.summary ? "--summary"
                         : options.state ? "--state"
                         : options.plot  ? "--plot"
                                         : nullptr;
    if (beside != nullptr) {
      throw UsageError("option " + Quote("--particles") + " goes with no " + Quote(beside));
    }
    if (!options.seeds.empty()) {
      throw UsageError("option " + Quote("--particles") + " takes one seed, got " +
                       Quote(options.seeds));
    }
    if (given != 1) {
      throw UsageError("option " + Quote("--particles") +
                       " takes the one value COUNT as an argument, got " + std::to_string(given));
    }
    return;
  }
  for (std::size_t i = 1; !ended && i < given; ++i) {
    if (LooksLikeOption(options.values[i])) {
      throw UsageError("options come before the values COUNT A B C, got " +
                       Quote(options.values[i]) + " after " + Quote(options.values[i - 1]));
    }
  }
  if (given != 0 && given != 4) {
    throw UsageError("a run takes the four values COUNT A B C, got " + std::to_string(given));
  }
  if (given == 0) {
    const std::string study = options.format          ? "option " + Quote("--format")
                              : options.summary       ? "option " + Quote("--summary")
                              : options.state         ? "option " + Quote("--state")
                              : options.plot          ? "option " + Quote("--plot")
                              : options.seeds.empty() ? ""
                                                      : "a list of seeds";
    if (!study.empty()) {
      throw UsageError(study + " needs the values COUNT A B C as arguments");
    }
  }
}

}  // namespace

Options ReadArguments(int argc, char *const argv[]) {
  Options options;
  RestartOptions();
  for (;;) {
    // The argument getopt_long reads next: optind stays on it while it
    // takes the letters of a group of short options.
    const int at = optind == 0 ? 1 : optind;
    const int got = getopt_long(argc, argv, kShortOptions, LongOptionTable().data(), nullptr);
    if (got == -1) break;
    switch (got) {
      case 'h':
      case kVersionOption:
        if (options.request == Request::kRun) {
          options.request = got == 'h' ? Request::kHelp : Request::kVersion;
        }
        break;
      case kPreciseOption:
        options.precise = true;
        break;
      case kSeedOption:
        // A list or range is the study's to read, value by value.
        options.seeds = IsListText(optarg) ? optarg : "";
        options.seed = IsListText(optarg) ? std::nullopt : std::optional(FaceSeed(optarg));
        break;
      case kFormatOption:
        options.format = FormatOf(optarg);
        break;
      case kSummaryOption:
        options.summary = true;
        break;
      case kStateOption:
        options.state = true;
        break;
      case kPlotOption:
        options.plot = optarg;
        break;
      case kParticlesOption:
        options.particles = optarg;
        break;
      default:
        throw UsageError(Refusal(argv[at]));
    }
  }
  // Whatever follows `--` is a value, even where it looks like an option.
  const bool ended = optind > 1 && std::string(argv[optind - 1]) == "--";
  options.values.assign(argv + optind, argv + argc);
  if (options.request == Request::kRun) CheckValues(options, ended);
  return options;
}

bool IsStudy(const Options &options) {
  if (options.values.empty() || options.particles) return false;
  return options.format || options.summary || options.state || options.plot ||
         !options.seeds.empty() ||
         std::any_of(options.values.begin(), options.values.end(), IsListText);
}

ValueTexts ValueTextsOf(const Options &options) {
  // A single seed was checked with the options.
  std::string seeds = options.seeds;
  if (seeds.empty() && options.seed) seeds = std::to_string(*options.seed);
  return {options.values.at(0), options.values.at(1), options.values.at(2), options.values.at(3),
          seeds};
}

FaceRequest StudyRequestOf(const Options &options, const std::string &title) {
  FaceRequest request;
  request.values = ValueTextsOf(options);
  request.controls = ConsoleControls();
  request.summary = options.summary;
  request.state = options.state;
  request.format = options.format;
  request.picture = options.plot.has_value();
  request.title = title;
  return request;
}

std::vector<std::string> OptionNames() {
  std::vector<std::string> names;
  for (const OptionEntry &entry : kOptions) names.push_back(std::string("--") + entry.name);
  return names;
}

std::string Usage() {
  return "Usage: perfektgas [OPTION]...\n"
         "  or:  perfektgas [OPTION]... COUNT A B C\n"
         "  or:  perfektgas --particles=I [OPTION]... COUNT\n"
         "\n"
         "Simulates an ideal gas of particles in a box-shaped vessel and prints the\n"
         "pressure of the gas, its temperature and the number of strokes of the gas\n"
         "particles, for one run per call or, with lists of values, for a study of many.\n"
         "COUNT is the count of particles, a whole number from 0 to 2147483647; A, B\n"
         "and C are the vessel's three extents, decimal numbers. Without them the\n"
         "program asks for them on standard input: the count first, then, after\n"
         "drawing and moving the particles, the extents. With them it prints only the\n"
         "three lines of the report.\n"
         "\n"
         "Options:\n" +
         OptionsText() +
         "  An option's value follows its = or is the next argument: --format=csv or\n"
         "  --format csv, --seed=5 or --seed 5.\n"
         "\n"
         "Studies:\n"
         "  Each of COUNT, A, B, C and S may be a list of items separated by commas,\n"
         "  each a number or a range: FROM..TO in steps of 1, FROM..TO..STEP, or\n"
         "  FROM..TO..xFACTOR, each value FACTOR times the one before (divided by it\n"
         "  toward a smaller |TO|). A range counts down when TO is below FROM and ends\n"
         "  at TO when its steps reach it. Its k-th value is the exact decimal\n"
         "  FROM + k*STEP, or FROM*FACTOR^k, rounded once to a double, as if typed.\n"
         "  Every combination is run, count outermost, then A, B, C, the seed\n"
         "  innermost, at most 1000000 runs, each a row: seed, count, a, b, c,\n"
         "  pressure, temperature, strokes. Without --seed the seed shown is 1.\n"
         "  CSV and JSON show every double in full; a NaN is nan (null in JSON), an\n"
         "  infinity inf or -inf (null in JSON). For example, a table, a summary and a\n"
         "  picture:\n"
         "    perfektgas 1000 1..10 10 10\n"
         "    perfektgas --summary --seed 1..100 10..100000..x10 10 10 10\n"
         "    perfektgas --seed 1..8 --plot=study.svg 10..100000..x10 1,2,4 1 1\n"
         "\n"
         "Exit status:\n"
         "  0  the run was reported, or --help or --version answered\n"
         "  1  bad input, unreadable standard input, or a usage error (a list or range\n"
         "     of a study not accepted, more than 1000000 runs, or a --plot of none or\n"
         "     more than two values that vary, or of what is no file, among them)\n"
         "  2  not enough memory for the run\n"
         "  3  standard output, or the picture's folder, could not be written\n"
         "\n"
         "Full documentation: " +
         kDocumentation + "\n";
}

std::string VersionText() {
  return std::string("perfektgas ") + PERFEKTGAS_VERSION +
         "\n"
         "Copyright (c) " PERFEKTGAS_COPYRIGHT_YEAR " " PERFEKTGAS_COPYRIGHT_HOLDER
         "\n"
         "License MIT: <https://opensource.org/licenses/MIT>.\n"
         "This is free software: you are free to change and redistribute it.\n"
         "There is NO WARRANTY, to the extent permitted by law.\n";
}
