#include "input.h"

#include <cstdio>
#include <iomanip>
#include <istream>
#include <limits>
#include <locale>
#include <sstream>
#include <system_error>

namespace {

// Longest token read, characters. No count and no sensible extent comes
// near it; refusing longer tokens keeps memory bounded on endless input
// without a break, such as a stream of NUL bytes.
constexpr std::streamsize kLongestToken = 4096;

// Characters of a token quoted in a message before it is cut short.
constexpr std::size_t kQuoted = 40;

// The token as a message shows it: in double quotes, with bytes that are
// not printable ASCII, the quote and the backslash written as \xHH, and
// cut short with its length when long.
std::string Quote(const std::string &token) {
  std::string quoted = "\"";
  for (std::size_t i = 0; i < token.size() && i < kQuoted; ++i) {
    const auto byte = static_cast<unsigned char>(token[i]);
    if (byte >= 0x20 && byte < 0x7f && byte != '"' && byte != '\\') {
      quoted += static_cast<char>(byte);
    } else {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      quoted += escaped;
    }
  }
  quoted += '"';
  if (token.size() > kQuoted) {
    quoted.insert(quoted.size() - 1, "...");
    // Of a token longer than the longest read, only the start is known.
    quoted += token.size() > static_cast<std::size_t>(kLongestToken)
                  ? " (more than " + std::to_string(kLongestToken) + " characters)"
                  : " (" + std::to_string(token.size()) + " characters)";
  }
  return quoted;
}

// Reads the next token, or throws a Failure that says `expected` and that
// the input ended or could not be read.
std::string ReadToken(std::istream &in, const std::string &expected) {
  std::string token;
  // Extraction turns an exception from the buffer into badbit and goes on,
  // unless badbit is among the stream's exceptions: then the exception
  // itself arrives here, with the system's reason, and a std::bad_alloc
  // stays one.
  const std::ios::iostate exceptions = in.exceptions();
  if (!in.bad()) in.exceptions(exceptions | std::ios::badbit);
  try {
    in >> std::setw(kLongestToken + 1) >> token;
  } catch (const std::system_error &error) {
    in.exceptions(exceptions);
    throw Failure(kBadInput,
                  expected + ", but standard input could not be read: " + error.code().message());
  }
  in.exceptions(exceptions);
  if (in.bad()) throw Failure(kBadInput, expected + ", but standard input could not be read");
  if (token.empty()) throw Failure(kBadInput, expected + ", got the end of input");
  return token;
}

// Formatted extraction of a T from the whole token: true when it succeeds
// and reads every character. The classic locale keeps the grammar fixed
// whatever the global locale is.
template <class T>
bool Extract(const std::string &token, T &value) {
  if (token.size() > static_cast<std::size_t>(kLongestToken)) return false;
  std::istringstream stream(token);
  stream.imbue(std::locale::classic());
  stream >> value;
  return !stream.fail() && stream.eof();
}

}  // namespace

std::int32_t ReadCount(std::istream &in) {
  const std::string expected = "the count of particles must be a whole number from 0 to " +
                               std::to_string(std::numeric_limits<std::int32_t>::max());
  const std::string token = ReadToken(in, expected);
  std::int32_t count = 0;
  if (!Extract(token, count) || count < 0) {
    throw Failure(kBadInput, expected + ", got " + Quote(token));
  }
  return count;
}

double ReadExtent(std::istream &in, const char *which) {
  // Extraction fails on a value beyond the range of a double, so every
  // accepted extent is finite.
  std::ostringstream expected;
  expected << "the vessel's " << which << " extent must be a decimal number from "
           << -std::numeric_limits<double>::max() << " to " << std::numeric_limits<double>::max();
  const std::string token = ReadToken(in, expected.str());
  double extent = 0;
  if (!Extract(token, extent)) {
    throw Failure(kBadInput, expected.str() + ", got " + Quote(token));
  }
  return extent;
}
