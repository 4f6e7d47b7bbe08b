#include "console/input.h"

#include <iomanip>
#include <istream>
#include <limits>
#include <optional>
#include <sstream>
#include <system_error>

#include "study/quote.h"
#include "text/number.h"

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

// A token is one word of at most kLongestToken characters; the grammar of
// what it holds is the program's own (text/number.h), not that of the
// standard library's streams, which differ between libraries (libc++'s
// refuses "5e-324" and takes hexadecimal numbers).
bool IsWord(const std::string &token) { return token.size() <= kLongestToken && !HasBlank(token); }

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
  const std::optional<std::int64_t> count =
      IsWord(token) ? WholeNumber(token, 0, std::numeric_limits<std::int32_t>::max())
                    : std::nullopt;
  if (!count) throw Refused(CountExpected() + ", got " + Quote(token));
  return static_cast<std::int32_t>(*count);
}

double ExtentFrom(const std::string &token, const char *which) {
  // A value beyond the range of a double is refused, so every accepted
  // extent is finite.
  const std::optional<double> extent = IsWord(token) ? DecimalNumber(token) : std::nullopt;
  if (!extent) throw Refused(ExtentExpected(which) + ", got " + Quote(token));
  return *extent;
}

std::int32_t ReadCount(std::istream &in) { return CountFrom(ReadToken(in, CountExpected())); }

double ReadExtent(std::istream &in, const char *which) {
  return ExtentFrom(ReadToken(in, ExtentExpected(which)), which);
}

void DropRestOfLine(std::istream &in) {
  ReadChecked(in, "standard input could not be read",
              [&] { in.ignore(std::numeric_limits<std::streamsize>::max(), '\n'); });
}
