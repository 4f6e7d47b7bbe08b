#include <cstddef>

#include "platform/thread.h"
#include "program/main.h"

namespace {

// The stack the program's work gets, whatever the process's stack limit:
// the usual default. The first thread's stack is where the system starts
// the program, and its limit a user's to choose: at `ulimit -s 16` the
// arguments, the environment and the system's random offset left Main
// some 5 to 13 KiB, and the C library's lookup of a function at its first
// call (which saves the vector registers on the stack) ran out of it.
constexpr std::size_t kMainStack = std::size_t{8} << 20;

struct Arguments {
  int argc;
  char **argv;
  int status;
};

}  // namespace

int main(int argc, char *argv[]) {
  Arguments arguments{argc, argv, 0};
  const auto body = [](void *given) {
    auto &held = *static_cast<Arguments *>(given);
    held.status = Main(held.argc, held.argv);
  };
  // Where no such thread can be had, the first thread does the work.
  if (RunOnThread(body, &arguments, kMainStack)) return arguments.status;
  return Main(argc, argv);
}
