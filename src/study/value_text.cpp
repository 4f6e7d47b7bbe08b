#include "study/value_text.h"

#include <limits>
#include <locale>
#include <sstream>

#include "study/quote.h"

namespace {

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

}  // namespace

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

std::uint32_t SeedFrom(const std::string &text) {
  constexpr std::uint64_t kMost = std::numeric_limits<std::uint32_t>::max();
  std::uint64_t seed = 0;
  bool digits = !text.empty();
  for (const char digit : text) {
    // Past the greatest seed, one more digit is all it takes to refuse.
    if (digit < '0' || digit > '9' || seed > kMost) {
      digits = false;
      break;
    }
    seed = seed * 10 + static_cast<unsigned>(digit - '0');
  }
  if (!digits || seed > kMost) {
    throw UsageError("the seed must be a whole number from 0 to " + std::to_string(kMost) +
                     ", got " + Quote(text));
  }
  return static_cast<std::uint32_t>(seed);
}
