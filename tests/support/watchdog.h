// Test helper: a guard against a hang, not a measure of speed. While a
// Watchdog lives, a thread waits for it; should it live on for its
// patience (minutes: far beyond any run on any machine), the thread names
// what it guards on stderr and aborts the test program, which then fails
// where it would otherwise wait for ever.
#ifndef PERFEKTGAS_TESTS_WATCHDOG_H
#define PERFEKTGAS_TESTS_WATCHDOG_H

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

class Watchdog {
 public:
  explicit Watchdog(std::string what, std::chrono::seconds patience = std::chrono::minutes(5))
      : what_(std::move(what)), thread_([this, patience] {
          std::unique_lock<std::mutex> lock(mutex_);
          if (!ended_.wait_for(lock, patience, [this] { return done_; })) {
            std::fprintf(stderr, "watchdog: %s has not ended in %lld s\n", what_.c_str(),
                         static_cast<long long>(patience.count()));
            std::abort();
          }
        }) {}

  Watchdog(const Watchdog &) = delete;
  Watchdog &operator=(const Watchdog &) = delete;

  ~Watchdog() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    ended_.notify_one();
    thread_.join();
  }

 private:
  std::string what_;
  std::mutex mutex_;
  std::condition_variable ended_;
  bool done_ = false;
  std::thread thread_;  // last: it starts once the others are made
};

#endif
