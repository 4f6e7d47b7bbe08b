// Runs a command and reports its wall time, peak resident memory and CPU time:
//   peak COMMAND [ARG ...]
// writes "SECONDS BYTES CPU_SECONDS" as the last line on stderr and exits
// with the command's status.
// A small process of its own, so that the peak it reports is the
// command's, not that of whoever started the measurement.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

int main(int argc, char **argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: peak COMMAND [ARG ...]\n");
    return 125;
  }
  const auto started = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid < 0) return 125;
  if (pid == 0) {
    execvp(argv[1], argv + 1);
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return 125;
  const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - started;
  // ru_maxrss is in KiB on Linux.
  const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
  std::fprintf(stderr, "%.6f %lld %.6f\n", seconds.count(),
               static_cast<long long>(usage.ru_maxrss) * 1024, cpu);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 125;
}
