// libFuzzer target over the reading of a run's input: the count, the
// memory check and the three extents, as the dialogue reads them. Nothing
// is allocated for the particles, so any count is safe to try.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "input.h"
#include "memory.h"
#include "perfektgas.h"

namespace {

// Every message says what was expected and quotes or names what was read,
// in printable ASCII only.
void CheckMessage(const Failure &failure) {
  const std::string message = failure.what();
  if (message.find(", got ") == std::string::npos && message.find("needs") == std::string::npos) {
    std::abort();
  }
  for (const char ch : message) {
    if (static_cast<unsigned char>(ch) < 0x20 || static_cast<unsigned char>(ch) >= 0x7f) {
      std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char *>(data), size));
  try {
    const std::int32_t count = ReadCount(in);
    if (count < 0) std::abort();
    CheckMemory(count, MemoryNeeded(count), {std::uint64_t{24} << 30, std::nullopt});
    for (const char *which : {"first", "second", "third"}) {
      if (!std::isfinite(ReadExtent(in, which))) std::abort();
    }
  } catch (const Failure &failure) {
    CheckMessage(failure);
  }
  return 0;
}
