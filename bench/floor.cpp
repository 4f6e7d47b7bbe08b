// The least a run of N particles must do, to measure whole runs against:
// six rand() calls per particle into the two draw arrays and one write per
// element into the other two, on the storage the program uses.
//   floor N
#include <cstdio>
#include <cstdlib>

#include "storage.h"

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: floor COUNT\n");
    return 1;
  }
  const auto n = static_cast<std::size_t>(std::strtoull(argv[1], nullptr, 10));
  Vektor *const drawn1 = ObtainArray(n);
  Vektor *const written1 = ObtainArray(n);
  Vektor *const drawn2 = ObtainArray(n);
  Vektor *const written2 = ObtainArray(n);
  for (std::size_t i = 0; i < n; ++i) {
    drawn1[i].x = std::rand();
    drawn1[i].y = std::rand();
    drawn1[i].z = std::rand();
    drawn2[i].x = std::rand();
    drawn2[i].y = std::rand();
    drawn2[i].z = std::rand();
  }
  for (std::size_t i = 0; i < n; ++i) written1[i] = drawn1[i];
  for (std::size_t i = 0; i < n; ++i) written2[i] = drawn2[i];
  // Something of every array reaches the output, so no loop is left out.
  double sum = 0;
  if (n > 0) sum = written1[n - 1].x + written2[n / 2].y;
  std::printf("%g\n", sum);
  ReleaseArray(drawn1, n);
  ReleaseArray(written1, n);
  ReleaseArray(drawn2, n);
  ReleaseArray(written2, n);
  return 0;
}
