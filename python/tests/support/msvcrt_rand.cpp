// Windows' rand() (that of the Microsoft C runtime), put in front of the C
// library's with LD_PRELOAD, so that the Linux program gives the Windows
// program's results: the module's generator "windows" is checked against
// it. Its linear congruential generator, as Microsoft documents it: the
// state times 214013 plus 2531011, modulo 2^32, and bits 16 to 30 of it.
extern "C" {

namespace {
unsigned state = 1;
}

int rand() {
  state = state * 214013u + 2531011u;
  return static_cast<int>((state >> 16) & 0x7FFFu);
}

void srand(unsigned seed) { state = seed; }
}
