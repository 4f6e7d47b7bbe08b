#include "console/input.h"

#include <iomanip>
#include <istream>
#include <limits>
#include <system_error>

#include "study/face.h"
#include "study/quote.h"
#include "study/value_text.h"

namespace {

// Runs `read` on `in` and turns a read error into a FaceError whose message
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
    throw FaceError(FaceStatus::kBadInput, what + ": " + error.code().message());
  }
  in.exceptions(exceptions);
  if (in.bad()) throw FaceError(FaceStatus::kBadInput, what);
}

// Reads the next token, or throws a FaceError that says `expected` and that
// the input ended or could not be read. One byte more than the longest
// token is read, so that a longer one is told from one just long enough.
std::string ReadToken(std::istream &in, const std::string &expected) {
  std::string token;
  ReadChecked(in, expected + ", but standard input could not be read",
              [&] { in >> std::setw(kLongestToken + 1) >> token; });
  if (token.empty()) throw FaceError(FaceStatus::kBadInput, expected + ", got the end of input");
  return token;
}

}  // namespace

std::int32_t ReadCount(std::istream &in) { return FaceCount(ReadToken(in, CountExpected())); }

double ReadExtent(std::istream &in, const char *which) {
  return FaceExtent(ReadToken(in, ExtentExpected(which)), which);
}

void DropRestOfLine(std::istream &in) {
  ReadChecked(in, "standard input could not be read",
              [&] { in.ignore(std::numeric_limits<std::streamsize>::max(), '\n'); });
}
