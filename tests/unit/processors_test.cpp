// The processors the program may use, and the worker threads of a run that
// follow them. PERFEKTGAS_PROGRAM names the built program; the words of
// PERFEKTGAS_EMULATOR, when set, go before it (an emulator for a program
// built for another processor).
#include "platform/processors.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>  // NOLINT(modernize-deprecated-headers): POSIX kill
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(LeastCpus, IsTheFewestThatCanBeToldAndAtLeastOne) {
  struct Case {
    std::optional<unsigned> affinity;
    std::optional<unsigned> quota;
    unsigned hardware;
    unsigned cpus;
  };
  const Case cases[] = {
      {4, std::nullopt, 16, 4},              // the mask alone
      {1, std::nullopt, 16, 1},              // pinned to one processor
      {8, 2, 16, 2},                         // a quota tighter than the mask
      {2, 8, 16, 2},                         // the mask tighter than the quota
      {6, 6, 16, 6},                         // both alike
      {4, std::nullopt, 2, 4},               // the mask, once told, beats the count
      {std::nullopt, std::nullopt, 16, 16},  // nothing told but the machine's count
      {std::nullopt, 3, 16, 3},              // a quota, the mask unknown
      {std::nullopt, 32, 16, 16},            // the count stands in for the mask
      {std::nullopt, 3, 0, 3},               // a quota and nothing else
      {std::nullopt, std::nullopt, 0, 1},    // nothing at all
  };
  for (const Case &c : cases) {
    EXPECT_EQ(LeastCpus(c.affinity, c.quota, c.hardware), c.cpus)
        << c.affinity.value_or(0) << " " << c.quota.value_or(0) << " " << c.hardware;
  }
}

// Pins the calling thread, and what it starts, to the first processors of
// its mask while it lives.
class PinnedToOne {
 public:
  // To the first `processors` of the mask; Pinned() is false where it
  // has fewer.
  explicit PinnedToOne(int processors = 1) {
    EXPECT_EQ(sched_getaffinity(0, sizeof before_, &before_), 0);
    cpu_set_t some;
    CPU_ZERO(&some);
    int taken = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE && taken < processors; ++cpu) {
      if (CPU_ISSET(cpu, &before_)) {
        CPU_SET(cpu, &some);
        ++taken;
      }
    }
    pinned_ = taken == processors && sched_setaffinity(0, sizeof some, &some) == 0;
  }
  ~PinnedToOne() { sched_setaffinity(0, sizeof before_, &before_); }
  PinnedToOne(const PinnedToOne &) = delete;
  PinnedToOne &operator=(const PinnedToOne &) = delete;

  [[nodiscard]] bool Pinned() const { return pinned_; }

 private:
  cpu_set_t before_{};
  bool pinned_ = false;
};

TEST(UsableCpus, FollowTheAffinityMask) {
  const PinnedToOne pinned;
  ASSERT_TRUE(pinned.Pinned()) << "could not pin this thread to one processor";
  EXPECT_EQ(AffinityCpus(), 1u);
  EXPECT_EQ(UsableCpus(), 1u);
}

// The "Threads:" count of /proc/<pid>/status; nothing once the process is
// gone.
std::optional<int> ThreadsOf(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
  }
  return std::nullopt;
}

// The emulator's words, then the program.
std::vector<std::string> Command() {
  std::vector<std::string> words;
  if (const char *emulator = std::getenv("PERFEKTGAS_EMULATOR")) {
    std::istringstream in(emulator);
    for (std::string word; in >> word;) words.push_back(word);
  }
  if (const char *program = std::getenv("PERFEKTGAS_PROGRAM")) words.emplace_back(program);
  return words;
}

// Starts `command` with `input` on its stdin and its output dropped.
pid_t Start(const std::vector<std::string> &command, const std::string &input) {
  int in[2];
  if (pipe(in) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], STDIN_FILENO);
    close(in[0]);
    close(in[1]);
    const int null = ::open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    std::vector<char *> argv;
    argv.reserve(command.size());
    for (const std::string &word : command) argv.push_back(const_cast<char *>(word.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  close(in[0]);
  if (pid > 0 && write(in[1], input.data(), input.size()) != static_cast<ssize_t>(input.size())) {
    ADD_FAILURE() << "could not give the program its input";
  }
  close(in[1]);
  return pid;
}

// A study of a million gases of the largest count, pinned to two
// processors, lasts far longer than any test waits, whatever the speed of
// the engine, and starts its workers at once: the most threads seen while
// it runs are the process's first thread, which waits for the program's,
// the program's thread, which tells the progress, the thread that adds up
// the sums, and one worker per usable processor (an emulator may keep one
// thread of its own).
TEST(UsableCpus, BoundTheWorkersOfARun) {
  ASSERT_NE(std::getenv("PERFEKTGAS_PROGRAM"), nullptr) << "PERFEKTGAS_PROGRAM names no program";
  std::vector<std::string> command = Command();
  for (const char *word : {"--summary", "--seed", "1..1000000", "2147483647", "10", "10", "10"}) {
    command.emplace_back(word);
  }
  const PinnedToOne pinned(2);
  ASSERT_TRUE(pinned.Pinned()) << "could not pin this thread to two processors";
  const unsigned usable = UsableCpus();
  ASSERT_EQ(usable, 2u);

  const pid_t pid = Start(command, "");
  ASSERT_GT(pid, 0);
  // Counts until the workers have shown, then a little longer so that all
  // of them have been started.
  using Clock = std::chrono::steady_clock;
  const Clock::time_point started = Clock::now();
  std::optional<Clock::time_point> workers;
  int most = 0;
  bool running = true;
  while (Clock::now() - started < std::chrono::seconds(60)) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      running = false;
      break;
    }
    if (const std::optional<int> threads = ThreadsOf(pid)) most = std::max(most, *threads);
    if (most >= 2 && !workers) workers = Clock::now();
    if (workers && Clock::now() - *workers > std::chrono::milliseconds(500)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (running) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  EXPECT_TRUE(running) << "the study ended before its threads were counted";
  EXPECT_GE(most, 2) << "no worker thread showed";
  EXPECT_LE(most, static_cast<int>(usable) + 4);
}

}  // namespace
