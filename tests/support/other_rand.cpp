// A rand() other than the C library's, put in front of it with LD_PRELOAD:
// the linear congruential generator of the C standard's example, which
// neither reproduction of the program follows.
extern "C" {

namespace {
unsigned long state = 1;
}

int rand() {
  state = state * 1103515245 + 12345;
  return static_cast<int>(state / 65536 % 32768);
}

void srand(unsigned seed) { state = seed; }
}
