// One whole run without the dialogue, in a vessel of 10 10 10, by the model
// or by the fast evaluation on a given number of threads, so that the two
// can be timed side by side on the same draws:
//   evaluate model COUNT
//   evaluate fast COUNT THREADS
// Prints the report's three values.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fast/fast.h"
#include "model/perfektgas.h"

int main(int argc, char **argv) {
  const bool model = argc == 3 && std::strcmp(argv[1], "model") == 0;
  const bool fast = argc == 4 && std::strcmp(argv[1], "fast") == 0;
  if (!model && !fast) {
    std::fprintf(stderr, "usage: evaluate model COUNT | evaluate fast COUNT THREADS\n");
    return 1;
  }
  buffer = static_cast<std::int32_t>(std::strtol(argv[2], nullptr, 10));
  Perfektgas N;
  if (model) {
    N.Print();
    N.RVK();
    N.VNK();
    N.RNK();
    a = b = c = 10;
    N.Push();
    N.DEL();
  } else {
    fast::Evaluation run(Generator::kGlibc,
                         static_cast<unsigned>(std::strtoul(argv[3], nullptr, 10)));
    run.Ensemble(N);
    a = b = c = 10;
    run.Push();
  }
  N.Temp();
  N.Hit();
  std::printf("%.17g %.17g %d\n", P, T, nn);
  return 0;
}
