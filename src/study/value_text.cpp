#include "study/value_text.h"

#include <limits>
#include <optional>
#include <sstream>

#include "study/quote.h"
#include "text/number.h"

namespace {

// White space as formatted extraction in the classic locale skips it.
bool HasBlank(const std::string &token) {
  return token.find_first_of(" \t\n\v\f\r") != std::string::npos;
}

// A token is one word of at most kLongestToken characters; the grammar of
// what it holds is the program's own (text/number.h), not that of the
// standard library's streams, which differ between libraries (libc++'s
// refuses "5e-324" and takes hexadecimal numbers).
bool IsWord(const std::string &token) { return token.size() <= kLongestToken && !HasBlank(token); }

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

void CheckSimd(const SimdChoice &choice) {
  if (choice.refusal == SimdRefusal::kNone) return;
  // A refused choice holds the widest path the processor has.
  const std::string expected = choice.refusal == SimdRefusal::kUnknown
                                   ? SimdNames(Simd::kAvx512)
                                   : "a path this processor has (" + SimdNames(choice.simd) + ")";
  throw Failure(kBadInput,
                "PERFEKTGAS_SIMD: expected " + expected + ", read " + Quote(choice.text));
}
