// libFuzzer target over the reading of a run's values: the count, the
// memory check and the three extents, as the dialogue reads them, and the
// whole input as one argument, as the command line gives one, and the
// grammar of numbers against formatted extraction. Nothing is
// allocated for the particles, so any count is safe to try.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <limits>
#include <locale>
#include <optional>
#include <sstream>
#include <string>

#include "console/input.h"
#include "engine/memory_check.h"
#include "model/perfektgas.h"
#include "study/face_types.h"
#include "study/value_text.h"
#include "text/nearest.h"
#include "text/number.h"

namespace {

// Bytes of the UTF-8 sequence at text[at] that is no control character
// (C0, DEL, C1), or 0: the lead byte gives the length, every following
// byte is a continuation, and the code point needed all of them and is no
// surrogate and at most U+10FFFF.
std::size_t Printable(const std::string &text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  if (lead < 0x80) return lead >= 0x20 && lead != 0x7f ? 1 : 0;
  const std::size_t length = lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : lead >= 0xc0 ? 2 : 0;
  if (length == 0 || lead >= 0xf8 || text.size() - at < length) return 0;
  std::uint32_t point = lead & (0xffu >> (length + 1));
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[at + i]);
    if ((next & 0xc0) != 0x80) return 0;
    point = point << 6 | (next & 0x3fu);
  }
  constexpr std::uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (point < kLeast[length] || point > 0x10ffff || (point >= 0xd800 && point <= 0xdfff)) return 0;
  return point >= 0x80 && point <= 0x9f ? 0 : length;
}

// Every message says what was expected and quotes or names what was read,
// in valid UTF-8 with no control character.
void CheckMessage(const std::exception &failure) {
  const std::string message = failure.what();
  if (message.find(", got ") == std::string::npos && message.find("needs") == std::string::npos) {
    std::abort();
  }
  for (std::size_t at = 0; at < message.size();) {
    const std::size_t length = Printable(message, at);
    if (length == 0) std::abort();
    at += length;
  }
}

std::uint64_t BitsOf(double value) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// Formatted extraction of a T from all of `text` in the classic locale.
template <class T>
bool Extracted(const std::string &text, T &value) {
  std::istringstream stream(text);
  stream.imbue(std::locale::classic());
  stream >> value;
  return !stream.fail() && stream.eof();
}

// The program's grammar of numbers is what formatted extraction with
// libstdc++ (which this target is built on) accepts of a word, with the
// same values to the bit: the program's behaviour before it read numbers
// itself.
void CheckGrammar(const std::string &text) {
  if (text.find_first_of(" \t\n\v\f\r") != std::string::npos) return;
  double extracted = 0;
  const bool extracted_decimal = Extracted(text, extracted);
  const std::optional<double> decimal = DecimalNumber(text);
  if (extracted_decimal != decimal.has_value()) std::abort();
  if (decimal && BitsOf(extracted) != BitsOf(*decimal)) std::abort();
  // From the farthest guesses, the search for the nearest double ends at it.
  if (decimal) {
    for (const double guess : {0.0, std::numeric_limits<double>::max()}) {
      const std::optional<double> found = NearestDouble(text, std::copysign(guess, *decimal));
      if (!found || BitsOf(*found) != BitsOf(*decimal)) std::abort();
    }
  }
  std::int32_t whole = 0;
  const bool extracted_whole = Extracted(text, whole);
  const std::optional<std::int64_t> number = WholeNumber(text, INT32_MIN, INT32_MAX);
  if (extracted_whole != number.has_value() || (number && *number != whole)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const std::string text(reinterpret_cast<const char *>(data), size);
  CheckGrammar(text);
  std::istringstream in(text);
  try {
    const std::int32_t count = ReadCount(in);
    if (count < 0) std::abort();
    CheckMemory(count, MemoryNeeded(count), {std::uint64_t{24} << 30, std::nullopt});
    for (const char *which : {"first", "second", "third"}) {
      if (!std::isfinite(ReadExtent(in, which))) std::abort();
    }
  } catch (const FaceError &failure) {
    // What the console reads (console/input.h) is refused through the door.
    CheckMessage(failure);
  } catch (const Failure &failure) {
    CheckMessage(failure);
  }
  try {
    if (!std::isfinite(ExtentFrom(text, "first"))) std::abort();
  } catch (const Refused &refused) {
    CheckMessage(refused);
  }
  return 0;
}
