#include "fast/pool.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "platform/thread.h"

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
      // Where the system has no more threads, the team makes do.
      if (!::StartThread([](void *pool) { static_cast<Pool *>(pool)->Serve(); }, this)) break;
      ++threads_;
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
    return threads_;
  }

 private:
  // A thread's life: it takes the first team still short of the threads
  // it was lent, runs its work, and is idle again.
  void Serve() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return !waiting_.empty(); });
      Team::Share &share = *waiting_.front();
      if (--share.unclaimed == 0) waiting_.erase(waiting_.begin());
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
  std::condition_variable wake_;  // a team waits for its threads, or the pool stops
  std::condition_variable done_;  // a team's threads are done with it
  // Teams with threads lent that have not taken them up, first come
  // first; a vector, whose making allocates nothing (see InChild).
  std::vector<Team::Share *> waiting_;
  std::size_t threads_ = 0;  // started, and never ended
  unsigned idle_ = 0;        // threads not running a team's work
  unsigned reserved_ = 0;    // idle threads lent to teams in waiting_
};

// Made at the first use, so that a process that never asks starts no
// thread, and never destroyed: the system ends its idle threads with the
// process. Joining them from a destructor at the end could wait for ever:
// after Ctrl+C, Windows ends every other thread, maybe one holding the
// pool's lock, before the C runtime's exit handlers run; and no team runs
// when a process ends normally.
//
// A child of fork() has only the thread that forked: the pool's threads,
// idle and counted as such, are not there, and its lock may have been held
// by one of them. The child therefore starts from a pool of none, made
// afresh in the same place (what the old one held is left, not
// destroyed: nothing of it may be touched), before anything else runs
// there; a team in the child starts threads of its own.
Pool *the_pool = nullptr;

void InChild() { new (the_pool) Pool; }

Pool &ThePool() {
  static const bool made = [] {
    the_pool = new Pool;
    ::AtForkInChild(InChild);
    return true;
  }();
  static_cast<void>(made);
  return *the_pool;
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
