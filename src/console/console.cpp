#include "console/console.h"

#include <cerrno>
#include <cstdio>
#include <iostream>
#include <streambuf>
#include <system_error>

#include "console/console_os.h"
#include "console/reason.h"

namespace {

// Standard input one character at a time through the C library, as the
// standard stream does it, but with a read error thrown rather than taken
// for the end of input, and a typed line that the end of input cut short
// ended on the terminal.
class CheckedInput : public std::streambuf {
 protected:
  int_type underflow() override {
    ClearCallErrors();
    const int got = std::getc(stdin);
    if (got == EOF) {
      if (std::ferror(stdin) == 0) {
        // Every byte the input gave was read: the last of them is the
        // last the terminal echoed.
        if (!line_ended_) EndEchoedLine();
        line_ended_ = true;
        return traits_type::eof();
      }
      const int error = errno != 0 ? errno : EIO;
      const std::error_code reason = LastCallError(error);
      std::clearerr(stdin);
      throw std::system_error(reason);
    }
    held_ = static_cast<char>(got);
    line_ended_ = held_ == '\n';
    setg(&held_, &held_, &held_ + 1);
    return traits_type::to_int_type(held_);
  }

 private:
  char held_ = 0;
  // Whether the bytes read so far end with a line break, or there are none.
  bool line_ended_ = true;
};

}  // namespace

void UseCheckedInput() {
  static CheckedInput checked;
  std::cin.rdbuf(&checked);
}
