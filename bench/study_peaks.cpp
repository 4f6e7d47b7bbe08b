// The peak a study's plan reckons against the peak its process reaches:
//   study_peaks PROGRAM
// For each study of the table (those the limits' end-to-end tests run and
// larger ones), the bytes PlanStudy reckons at the budget it chooses here,
// and the program's own peak run with the same arguments: its resident
// anonymous memory (RssAnon) read every millisecond, and its maxrss, which
// counts its mapped files too. Writes one line a study and ends with 1
// when a reckoning falls below the RssAnon measured.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "study/study.h"

namespace {

struct Case {
  const char *why;  // where the reckoning is far above the peak: why
  std::vector<std::string> arguments;
};

// The picture's file is /tmp/perfektgas-study-peaks.svg.
constexpr const char kSmall[] =
    "the engine's buffers for every thread and the 1 MiB of slack, which a small study touches "
    "little of";
constexpr const char kSmallPicture[] =
    "the document reckoned with every number at its widest and a clamped mark a point, and the "
    "engine's buffers for every thread";

const Case kCases[] = {
    {kSmall, {"--format=csv", "--seed", "1..1000", "10", "1", "1", "1"}},
    {"", {"--format=csv", "--seed", "1..1000000", "1", "10", "10", "10"}},
    {"", {"2147483647", "1..20", "10", "10"}},
    {kSmallPicture, {"--seed", "1..10", "--plot=", "1000", "1..1000", "1", "1"}},
    {"", {"--seed", "1..20", "--plot=", "10", "1..500", "1..3", "1"}},
    {kSmallPicture, {"--format=csv", "--plot=", "10", "1..20000", "1", "1"}},
    {"", {"--seed", "1..100", "--plot=", "10", "1..10000", "1", "1"}},
    {"", {"--seed", "1..10", "--plot=", "1000", "1..10000", "1", "1"}},
    {"a million points of one run each: each reckoned with a clamped mark in place of its line, "
     "and with the widest numbers (some 42 bytes a point written, 316 reckoned)",
     {"--format=csv", "--plot=", "10", "1..1000000", "1", "1"}},
};

constexpr const char kPicture[] = "/tmp/perfektgas-study-peaks.svg";

// The value of `field` (in kB) in /proc/PID/status, bytes; 0 once gone.
std::uint64_t StatusBytes(pid_t pid, const std::string &field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field + ":", 0) == 0) return std::stoull(line.substr(field.size() + 1)) * 1024;
  }
  return 0;
}

struct Measured {
  std::uint64_t anon = 0;
  std::uint64_t maxrss = 0;
  int status = -1;
};

Measured Run(const std::string &program, const std::vector<std::string> &arguments) {
  std::vector<std::string> command = {program};
  command.insert(command.end(), arguments.begin(), arguments.end());
  std::vector<char *> argv;
  argv.reserve(command.size() + 1);
  for (std::string &word : command) argv.push_back(word.data());
  argv.push_back(nullptr);
  std::fflush(stdout);  // not written again by the child
  const pid_t pid = fork();
  if (pid == 0) {
    if (std::freopen("/dev/null", "w", stdout) == nullptr) _exit(126);
    execv(argv[0], argv.data());
    _exit(127);
  }
  Measured measured;
  int status = 0;
  rusage usage{};
  for (;;) {
    const pid_t ended = wait4(pid, &status, WNOHANG, &usage);
    if (ended == pid) break;
    measured.anon = std::max(measured.anon, StatusBytes(pid, "RssAnon"));
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  measured.maxrss = static_cast<std::uint64_t>(usage.ru_maxrss) * 1024;
  measured.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return measured;
}

double MiB(std::uint64_t bytes) { return static_cast<double>(bytes) / (1 << 20); }

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: study_peaks PROGRAM\n");
    return 125;
  }
  int below = 0;
  std::printf("%10s %10s %10s %6s  study\n", "reckoned", "RssAnon", "maxrss", "ratio");
  for (const Case &study_case : kCases) {
    std::vector<std::string> arguments;
    ValueTexts texts;
    std::vector<std::string> values;
    bool picture = false;
    std::string title = "perfektgas";
    for (std::size_t i = 0; i < study_case.arguments.size(); ++i) {
      const std::string &argument = study_case.arguments[i];
      if (argument == "--plot=") {
        arguments.push_back(argument + kPicture);
        picture = true;
      } else {
        arguments.push_back(argument);
        if (argument == "--seed") {
          texts.seed = study_case.arguments[++i];
          arguments.push_back(texts.seed);
        } else if (argument.rfind("--", 0) != 0) {
          values.push_back(argument);
        }
      }
    }
    for (const std::string &argument : arguments) title += " " + argument;
    texts.count = values.at(0);
    texts.a = values.at(1);
    texts.b = values.at(2);
    texts.c = values.at(3);
    const Study study = PlanStudy(texts, Controls{}, picture, title.size());
    const std::uint64_t reckoned = study.budget.peak;
    const Measured measured = Run(argv[1], arguments);
    std::string line;
    for (const std::string &argument : arguments) line += " " + argument;
    const double ratio = static_cast<double>(reckoned) / static_cast<double>(measured.anon);
    std::printf("%6.1f MiB %6.1f MiB %6.1f MiB %5.2fx %s%s%s%s\n", MiB(reckoned),
                MiB(measured.anon), MiB(measured.maxrss), ratio, line.c_str() + 1,
                measured.status == 0 ? "" : " (ended with status ",
                measured.status == 0 ? "" : std::to_string(measured.status).c_str(),
                measured.status == 0 ? "" : ")");
    if (ratio > 1.5)
      std::printf("%38s more than 1.5x: %s\n", "",
                  *study_case.why ? study_case.why : "(no reason given)");
    if (reckoned < measured.anon) ++below;
  }
  std::remove(kPicture);
  return below == 0 ? 0 : 1;
}
