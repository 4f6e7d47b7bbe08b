/* The Windows C runtime's rand() (msvcrt), put in front of the C library's
   with LD_PRELOAD: its linear congruential generator, state * 214013 +
   2531011 modulo 2^32, giving bits 16 to 30 of the state. The Linux
   program takes it for the Windows runtime's and draws the gas of the
   Windows program, against which the page's Windows generator is held. */
static unsigned int state = 1;

int rand(void) {
  state = state * 214013u + 2531011u;
  return (int)((state >> 16) & 0x7fffu);
}

void srand(unsigned int seed) { state = seed; }
