#include "fast/pool.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace fast {

namespace {

// The threads, each either idle, waiting for a team to need it, or
// running one team's work. `reserved` idle threads are promised to teams
// that have not been taken up yet, so a team is lent only threads that
// are idle and not promised, or new ones.
class Pool {
 public:
  Pool() = default;
  Pool(const Pool &) = delete;
  Pool &operator=(const Pool &) = delete;

  // Lends up to `threads` threads to `share`, and returns how many.
  unsigned Lend(Team::Share &share, unsigned threads) {
    const std::lock_guard<std::mutex> lock(mutex_);
    unsigned lent = std::min<unsigned>(threads, idle_ - reserved_);
    for (; lent < threads; ++lent) {
      try {
        threads_.emplace_back([this] { Serve(); });
      } catch (const std::system_error &) {
        break;  // the system has no more threads: the team makes do
      }
      ++idle_;  // until it takes a team's work
    }
    share.unclaimed = lent;
    share.running = lent;
    if (lent > 0) {
      reserved_ += lent;
      waiting_.push_back(&share);
      wake_.notify_all();
    }
    return lent;
  }

  // Returns once every thread lent to `share` is done with it.
  void Wait(Team::Share &share) {
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [&] { return share.running == 0; });
  }

  [[nodiscard]] std::size_t Threads() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return threads_.size();
  }

 private:
  // A thread's life: it takes the first team still short of the threads
  // it was lent, runs its work, and is idle again.
  void Serve() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return !waiting_.empty(); });
      Team::Share &share = *waiting_.front();
      if (--share.unclaimed == 0) waiting_.pop_front();
      --reserved_;
      --idle_;
      lock.unlock();
      std::exception_ptr error;
      try {
        share.work();
      } catch (...) {
        error = std::current_exception();
      }
      lock.lock();
      if (error && !share.error) share.error = error;
      ++idle_;
      if (--share.running == 0) done_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;       // a team waits for its threads, or the pool stops
  std::condition_variable done_;       // a team's threads are done with it
  std::deque<Team::Share *> waiting_;  // teams with threads lent that have not taken them up
  std::vector<std::thread> threads_;
  unsigned idle_ = 0;      // threads not running a team's work
  unsigned reserved_ = 0;  // idle threads lent to teams in waiting_
};

// Made at the first use, so that a process that never asks starts no
// thread, and never destroyed: the system ends its idle threads with the
// process. Joining them from a destructor at the end could wait for ever:
// after Ctrl+C, Windows ends every other thread, maybe one holding the
// pool's lock, before the C runtime's exit handlers run; and no team runs
// when a process ends normally.
Pool &ThePool() {
  static Pool *const pool = new Pool;
  return *pool;
}

}  // namespace

Team::Team(unsigned threads, std::function<void()> work) {
  share_.work = std::move(work);
  if (threads > 0) size_ = ThePool().Lend(share_, threads);
}

Team::~Team() {
  if (size_ > 0) ThePool().Wait(share_);
}

void Team::Join() {
  if (size_ > 0) ThePool().Wait(share_);
  if (share_.error) std::rethrow_exception(std::exchange(share_.error, nullptr));
}

std::size_t PoolThreads() { return ThePool().Threads(); }

}  // namespace fast
