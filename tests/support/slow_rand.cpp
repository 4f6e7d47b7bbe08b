// A rand() other than the C library's, and a slow one, put in front of it
// with LD_PRELOAD: the C standard's example generator, which neither
// reproduction of the program follows, so the model draws the gas, pausing
// after every kBatch values. The model reports its progress every 65536
// particles, six values each; at kPause a batch, such a chunk takes about
// 0.3 s, whatever the machine (a slower one only takes longer): a run of a
// few hundred thousand particles needs little memory and still lasts long
// enough to show its progress and redraw it.
#include <time.h>  // NOLINT(modernize-deprecated-headers): POSIX nanosleep

extern "C" {

namespace {
unsigned long state = 1;
unsigned long calls = 0;

// Values drawn between two pauses.
constexpr unsigned long kBatch = 1024;
// One pause, nanoseconds: 65536 * 6 / kBatch = 384 pauses make 0.3 s.
constexpr long kPause = 780000;
}  // namespace

int rand() {
  if (++calls % kBatch == 0) {
    const timespec pause{0, kPause};
    nanosleep(&pause, nullptr);
  }
  state = state * 1103515245 + 12345;
  return static_cast<int>(state / 65536 % 32768);
}

void srand(unsigned seed) { state = seed; }
}
