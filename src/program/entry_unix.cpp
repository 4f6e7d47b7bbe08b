#include <sys/resource.h>

#include <cstddef>

#include "program/main.h"
#include "study/face.h"

namespace {

// The stack the program's work gets, whatever the process's stack limit:
// the usual default. The first thread's stack is where the system starts
// the program, and its limit a user's to choose: at `ulimit -s 16` the
// arguments, the environment and the system's random offset left Main
// some 5 to 13 KiB, and the C library's lookup of a function at its first
// call (which saves the vector registers on the stack) ran out of it.
constexpr std::size_t kMainStack = std::size_t{8} << 20;

// Whether the stack limit may leave the first thread less than kMainStack.
// Only then does the work get a thread of its own: otherwise its 8 MiB
// would come out of an address-space limit that a study reckons with.
bool FirstStackMayBeShort() {
  rlimit limit{};
  if (getrlimit(RLIMIT_STACK, &limit) != 0) return true;
  return limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < kMainStack;
}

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
  // Where no such thread is needed or can be had, the first thread does
  // the work.
  if (FirstStackMayBeShort() && RunOnThreadOfStack(body, &arguments, kMainStack)) {
    return arguments.status;
  }
  return Main(argc, argv);
}
