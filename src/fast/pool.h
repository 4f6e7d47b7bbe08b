// Worker threads started once per process and kept for its life, lent to
// whatever evaluation asks for them. A study of a million small gases hands
// the engine a thousand calls; starting and joining a team of threads for
// each cost more than its gases (1,470 threads and 128,000 futex calls for
// 100,000 one-particle runs), and under a memory limit every thread
// started anew is a stack and an allocator arena more to account for.
#ifndef PERFEKTGAS_FAST_POOL_H
#define PERFEKTGAS_FAST_POOL_H

#include <cstddef>
#include <exception>
#include <functional>

namespace fast {

// One piece of work running on several of the pool's threads at once, for
// the scope of the team.
class Team {
 public:
  // Before: `work` may run on several threads at once and returns when
  // there is nothing left for it (its threads take their work from a
  // shared counter, say).
  // After: work() runs on up to `threads` threads of the pool, idle ones
  // or, where too few are idle, ones started now; on fewer where no more
  // can be started (Size() says how many, 0 when none). It never waits for
  // a busy thread, so a team started on a thread of another cannot hang.
  Team(unsigned threads, std::function<void()> work);
  // Waits until every thread's work() has returned.
  ~Team();
  Team(const Team &) = delete;
  Team &operator=(const Team &) = delete;

  // The threads that run work().
  [[nodiscard]] unsigned Size() const { return size_; }

  // Waits until every thread's work() has returned, then throws on the
  // first exception one of them threw, if any.
  void Join();

  // What the pool's threads share about the team; the pool's own.
  struct Share {
    std::function<void()> work;
    unsigned unclaimed = 0;  // threads lent to the team that have not taken its work yet
    unsigned running = 0;    // threads lent whose work() has not returned
    std::exception_ptr error;
  };

 private:
  Share share_;
  unsigned size_ = 0;
};

// The threads the pool has started in this process so far: it never has
// more than the most that were ever running at once.
std::size_t PoolThreads();

}  // namespace fast

#endif
