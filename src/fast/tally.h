// How far an evaluation has come, told to a thread that watches it without
// holding it up, and the watcher's word to stop. The work adds to it as it
// goes (a gas's chunks, each job as it is done); the watcher reads it
// whenever it likes, and may ask the work to stop, which it then does at
// its next chunk or job by throwing Stopped.
#ifndef PERFEKTGAS_FAST_TALLY_H
#define PERFEKTGAS_FAST_TALLY_H

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <thread>

namespace fast {

// What work throws once asked to stop.
class Stopped : public std::exception {
 public:
  [[nodiscard]] const char *what() const noexcept override { return "stopped"; }
};

class Tally {
 public:
  Tally() = default;
  Tally(const Tally &) = delete;
  Tally &operator=(const Tally &) = delete;

  // Adds `work` units done (see WorkOf), from any thread, then throws
  // Stopped when asked to stop.
  void Add(std::uint64_t work) {
    done_.fetch_add(work, std::memory_order_relaxed);
    if (inline_ && std::this_thread::get_id() == inline_thread_) inline_();
    StopHere();
  }

  // Throws Stopped when asked to stop: where the work may end.
  void StopHere() const {
    if (stop_.load(std::memory_order_relaxed)) throw Stopped();
  }

  [[nodiscard]] std::uint64_t Done() const { return done_.load(std::memory_order_relaxed); }
  void Stop() { stop_.store(true, std::memory_order_relaxed); }

  // Where no thread could be had for the work and it runs on the
  // watcher's own thread: `report` is called there after each Add, so
  // that the watcher still sees the work go on, between its pieces.
  void ReportInline(std::function<void()> report) {
    inline_thread_ = std::this_thread::get_id();
    inline_ = std::move(report);
  }

 private:
  std::atomic<std::uint64_t> done_{0};
  std::atomic<bool> stop_{false};
  std::thread::id inline_thread_;
  std::function<void()> inline_;
};

}  // namespace fast

#endif
