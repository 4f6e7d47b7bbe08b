#include "console/input.h"

#include <iomanip>
#include <istream>
#include <limits>
#include <locale>
#include <sstream>
#include <system_error>

#include "study/quote.h"

namespace {

// Runs `read` on `in` and turns a read error into a Failure whose message
// is `what` followed by the system's reason when there is one. Extraction
// turns an exception from the buffer into badbit and goes on, unless badbit
// is among the stream's exceptions: then the exception itself arrives
// here, with the system's reason, and a std::bad_alloc stays one. The
// stream's exceptions are as before afterwards.
template <class Read>
void ReadChecked(std::istream &in, const std::string &what, Read read) {
  const std::ios::iostate exceptions = in.exceptions();
  if (!in.bad()) in.exceptions(exceptions | std::ios::badbit);
  try {
    read();
  } catch (const std::system_error &error) {
    in.exceptions(exceptions);
    throw Failure(kBadInput, what + ": " + error.code().message());
  }
  in.exceptions(exceptions);
  if (in.bad()) throw Failure(kBadInput, what);
}

// Reads the next token, or throws a Failure that says `expected` and that
// the input ended or could not be read. One byte more than the longest
// token is read, so that a longer one is told from one just long enough.
std::string ReadToken(std::istream &in, const std::string &expected) {
  std::string token;
  ReadChecked(in, expected + ", but standard input could not be read",
              [&] { in >> std::setw(kLongestToken + 1) >> token; });
  if (token.empty()) throw Failure(kBadInput, expected + ", got the end of input");
  return token;
}

// White space as formatted extraction in the classic locale skips it.
bool HasBlank(const std::string &token) {
  return token.find_first_of(" \t\n\v\f\r") != std::string::npos;
}

// Formatted extraction of a T from the whole token: true when it succeeds
// and reads every character. The classic locale keeps the grammar fixed
// whatever the global locale is. Extraction would skip leading blanks, so
// a token with any is refused first: a token is one word.
template <class T>
bool Extract(const std::string &token, T &value) {
  if (token.size() > kLongestToken || HasBlank(token)) return false;
  std::istringstream stream(token);
  stream.imbue(std::locale::classic());
  stream >> value;
  return !stream.fail() && stream.eof();
}

std::string CountExpected() {
  return "the count of particles must be a whole number from 0 to " +
         std::to_string(std::numeric_limits<std::int32_t>::max());
}

std::string ExtentExpected(const char *which) {
  std::ostringstream expected;
  expected << "the vessel's " << which << " extent must be a decimal number from "
           << -std::numeric_limits<double>::max() << " to " << std::numeric_limits<double>::max();
  return expected.str();
}

}  // namespace

std::int32_t CountFrom(const std::string &token) {
  std::int32_t count = 0;
  if (!Extract(token, count) || count < 0) throw Refused(CountExpected() + ", got " + Quote(token));
  return count;
}

double ExtentFrom(const std::string &token, const char *which) {
  // Extraction fails on a value beyond the range of a double, so every
  // accepted extent is finite.
  double extent = 0;
  if (!Extract(token, extent)) throw Refused(ExtentExpected(which) + ", got " + Quote(token));
  return extent;
}

std::int32_t ReadCount(std::istream &in) { return CountFrom(ReadToken(in, CountExpected())); }

double ReadExtent(std::istream &in, const char *which) {
  return ExtentFrom(ReadToken(in, ExtentExpected(which)), which);
}

void DropRestOfLine(std::istream &in) {
  ReadChecked(in, "standard input could not be read",
              [&] { in.ignore(std::numeric_limits<std::streamsize>::max(), '\n'); });
}
