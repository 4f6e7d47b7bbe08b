// The door's own small types (see face.h): what a face hands over and gets
// back, each a plain value of the standard library's types. Like face.h it
// includes nothing of the program's, so that a face sees nothing below it.
#ifndef PERFEKTGAS_STUDY_FACE_TYPES_H
#define PERFEKTGAS_STUDY_FACE_TYPES_H

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// The exit statuses of what the door refuses, the console program's.
enum class FaceStatus : int {
  kBadInput = 1,  // a value is not what was asked for, or is missing;
                  // standard input cannot be read; a usage error
  kNoMemory = 2,  // the run does not fit in the memory there is
  kNoOutput = 3,  // standard output, or the picture's file, cannot be written
};

// Every refusal of the door, and of the console's own layer: what() is the
// console's message without the program's name.
class FaceError : public std::runtime_error {
 public:
  // `usage`: an error of how the program was called (an option, a list's
  // form, what a picture can show), after which the console points to its
  // help. `again`: a value that was read but not accepted, which the
  // dialogue at a terminal asks for again.
  FaceError(FaceStatus status, const std::string &message, bool usage = false, bool again = false)
      : std::runtime_error(message), status_(status), usage_(usage), again_(again) {}
  [[nodiscard]] FaceStatus status() const { return status_; }
  [[nodiscard]] bool usage() const { return usage_; }
  [[nodiscard]] bool again() const { return again_; }

 private:
  FaceStatus status_;
  bool usage_;
  bool again_;
};

// The message of memory run out, where nothing else could be said.
inline constexpr const char kFaceOutOfMemory[] = "ran out of memory";

// What a call throws when its progress callback returned false: the
// engine is ready for the next call, as if the stopped one had never been.
class FaceStopped : public std::exception {
 public:
  [[nodiscard]] const char *what() const noexcept override { return "stopped"; }
};

// Whose rand() the gas is drawn from: the process's own as the console
// program recognizes it, or a reproduction of Linux's (glibc) or Windows'
// (the C runtime's), whatever the process's is.
enum class FaceGenerator { kProcess, kLinux, kWindows };

// How a call runs. `progress`, when given, is called on the calling thread
// with `done` of `all` in `step` ("Drawing", "Colliding", "Moving",
// "Computing", or "Running" for a study's runs) as the work goes on, and
// stops the call by returning false (FaceStopped).
struct FaceControls {
  FaceGenerator generator = FaceGenerator::kProcess;
  // Threads, at most kFaceMostThreads; 0: every processor the process may use.
  unsigned threads = 0;
  std::function<bool(std::uint64_t done, std::uint64_t all, const char *step)> progress;
};

// The most threads a face may ask for; more is refused, naming it.
constexpr unsigned kFaceMostThreads = 1024;

// The values of a run or a study as the command line gives them: COUNT, A,
// B, C and --seed's value, each a number, a list or a range. An empty seed:
// the unseeded gas, that of seed 1.
struct ValueTexts {
  std::string count, a, b, c;
  std::string seed;
};

enum class Format {
  kTable,  // columns aligned under one header line
  kCsv,    // RFC 4180, with a header line
  kJson,   // JSON Lines: one object per line
};

// The format --format=NAME names ("table", "csv", "json"); none for
// another name.
std::optional<Format> FormatNamed(const std::string &name);
// Their names in words: "table, csv or json".
std::string FormatNames();

// What a run leaves of the run state once Hit is done, that its report does
// not show (--state), beside what it does.
struct RowState {
  double t = 0, dlr = 0, ri = 0, v = 0;
  double P1 = 0, P2 = 0, P3 = 0;  // the wall sums across each axis
  double P = 0, T = 0;            // the report's pressure and temperature
  std::int32_t nn = 0;            // the report's strokes
  bool guard = false;             // whether the wall guard let P1's terms in
};

// One run: its values and its report.
struct Row {
  std::uint32_t seed = 1;
  std::int32_t count = 0;
  double a = 0;
  double b = 0;
  double c = 0;
  double pressure = 0;
  double temperature = 0;
  std::int32_t strokes = 0;
  // The run state its run left after Hit, when asked for (--state);
  // pressure, temperature and strokes are its P, T and nn.
  RowState state{};
};

// Running statistics of one quantity over the runs of a group, in the
// order the runs come, for a study's summary.
class Statistics {
 public:
  // Takes one more value. Finite values are gathered by Welford's update,
  // which neither cancels nor overflows where a sum of squares would; the
  // order of the values fixes every bit of the results.
  void Add(double value);

  [[nodiscard]] std::uint64_t Count() const { return count_; }
  // Each is NaN with no value. A NaN among the values makes every result
  // NaN; an infinity makes the mean that infinity (NaN with both signs),
  // and the deviation and the error NaN, as the plain formulas give in
  // IEEE arithmetic.
  [[nodiscard]] double Mean() const;
  // The sample standard deviation, sqrt(sum (x - mean)^2 / (n - 1)): NaN
  // for fewer than two values.
  [[nodiscard]] double Deviation() const;
  // The standard error of the mean, Deviation() / sqrt(n).
  [[nodiscard]] double Error() const;
  [[nodiscard]] double Least() const;
  [[nodiscard]] double Greatest() const;

 private:
  std::uint64_t count_ = 0;
  std::uint64_t finite_ = 0;
  double mean_ = 0;     // of the finite values
  double squares_ = 0;  // sum of squared deviations from mean_, finite values
  double least_ = 0;
  double greatest_ = 0;
  bool nan_ = false;
  bool above_ = false;  // +inf seen
  bool below_ = false;  // -inf seen
};

// One group of runs that differ only in the seed, its columns the
// schema's (columns.h).
struct GroupRow {
  Row key;  // its runs' key columns (count, a, b, c); the rest its first run's
  std::uint64_t runs = 0;
  // One for each kSummarised column, in the schema's order: the state's
  // too, gathered where it is not shown (its start values then).
  std::vector<Statistics> statistics;
  std::vector<std::uint64_t> held;  // for each kCounted column, its runs where it holds

  // Those of the column named `name`, which must be summarised.
  [[nodiscard]] const Statistics &Of(const std::string &name) const;
};

// A point or a direction: three doubles, one per axis.
struct FacePoint {
  double x = 0, y = 0, z = 0;
};

// One particle of a gas as the model's arrays hold it once RNK is done:
// its draw, its velocity after the collision pass and its position after
// the flight.
struct FaceParticle {
  FacePoint r1, v1, v2, r2;
};

// The most particles one call hands over.
constexpr std::uint64_t kFaceMostParticles = 1000000;

// Particles asked for, checked: the gas (its count, and its seed, none
// for the unseeded gas) and the indices, each below the count, at most
// kFaceMostParticles of them.
struct ParticlesAsked {
  std::int32_t count = 0;
  std::optional<std::uint32_t> seed;
  std::vector<std::uint64_t> indices;
};

#endif
