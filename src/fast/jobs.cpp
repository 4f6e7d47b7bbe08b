#include "fast/jobs.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <optional>
#include <utility>

#include "fast/pool.h"
#include "fast/stretches.h"

namespace fast {

namespace {

// Outcomes done ahead of the one handed over next, per thread: enough that
// no worker waits for the calling thread while jobs take about as long as
// one another.
constexpr std::size_t kAheadPerThread = 4;

// Whether a job's chunks keep `threads` threads busy alone.
bool FillsProcessors(const Job &job, unsigned threads) {
  const Gas gas(job.generator, job.seed, job.count, Start{}, threads);
  return gas.Chunks() >= threads;
}

// Whether a job is worked out faster on the calling thread than handed to
// a worker: a gas of one particle has no pressure sums, and its few
// microseconds are less than a hand-over between threads costs (a study
// of them on 15 threads spent more time in futex calls than on its gases).
bool Tiny(const Job &job) { return job.count <= 1; }

// Jobs [begin, end) on `threads` threads side by side, each job on one.
// A worker takes a job and hands its outcome over without a lock: a small
// job takes some 50 us, and a lock or a wake-up per job, which under a
// hypervisor costs tens of microseconds when contended, kept 15 threads
// slower than 4. The locks are only for sleeping: the calling thread when
// the next outcome is not there, a worker when it is too far ahead.
class SideBySide {
 public:
  SideBySide(const std::vector<Job> &jobs, const Start &start, std::size_t begin, std::size_t end,
             unsigned threads, Tally *tally)
      : jobs_(jobs),
        start_(start),
        tally_(tally),
        next_(begin),
        handed_(begin),
        end_(end),
        slots_(kAheadPerThread * threads),
        // Fewer threads than asked for still finish the jobs; with none,
        // Next works them out on the calling thread.
        workers_(static_cast<unsigned>(std::min<std::size_t>(threads, end - begin)),
                 [this] { Work(); }) {}

  // The workers stop after their job, and are back in the pool once
  // workers_ goes, before the rest.
  ~SideBySide() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    room_.notify_all();
  }

  SideBySide(const SideBySide &) = delete;
  SideBySide &operator=(const SideBySide &) = delete;

  // The outcome of job `index`, the next one in order; throws what the job
  // threw.
  Outcome Next(std::size_t index) {
    if (workers_.Size() == 0) return Evaluate(jobs_[index], start_, 1, tally_);
    Slot &slot = slots_[index % slots_.size()];
    if (!slot.ready.load()) {
      std::unique_lock<std::mutex> lock(mutex_);
      sleeping_ = true;
      ready_.wait(lock, [&] { return slot.ready.load(); });
      sleeping_ = false;
    }
    const std::exception_ptr error = std::exchange(slot.error, nullptr);
    Outcome outcome;
    if (!error) outcome = std::move(*slot.outcome);
    slot.outcome.reset();
    slot.ready.store(false);
    // The slot is free again: a worker may take the job that needs it.
    // Waiting workers are woken every half of the slots handed over, not
    // for each: where the jobs are tiny, this thread is the slower one,
    // and a wake-up a job cost more than the jobs. A worker waits for job i
    // until i - slots is handed over, and the next half of the slots is
    // handed over before this thread waits for job i, so it is woken in
    // time.
    handed_.store(index + 1);
    if ((index + 1) % (slots_.size() / 2) == 0 && waiting_.load() > 0) {
      const std::lock_guard<std::mutex> lock(mutex_);
      room_.notify_all();
    }
    if (error) std::rethrow_exception(error);
    return outcome;
  }

 private:
  struct Slot {
    std::optional<Outcome> outcome;
    std::exception_ptr error;
    std::atomic<bool> ready{false};  // outcome or error set, not yet handed over
  };

  void Work() {
    for (;;) {
      const std::size_t index = next_.fetch_add(1);
      if (index >= end_) return;
      // Job `index` needs the slot of job index - slots_.size() handed over.
      if (index >= handed_.load() + slots_.size()) {
        std::unique_lock<std::mutex> lock(mutex_);
        waiting_.fetch_add(1);
        room_.wait(lock, [&] { return stop_.load() || index < handed_.load() + slots_.size(); });
        waiting_.fetch_sub(1);
      }
      if (stop_.load()) return;
      Slot &slot = slots_[index % slots_.size()];
      try {
        slot.outcome = Evaluate(jobs_[index], start_, 1, tally_);
      } catch (...) {
        slot.error = std::current_exception();
      }
      slot.ready.store(true);
      // Waking the calling thread only when it waits for this one: it looks
      // at ready after saying so under the lock, and this looks at handed_
      // after setting ready, so one of the two sees the other.
      if (handed_.load() == index) {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (sleeping_) ready_.notify_one();
      }
    }
  }

  const std::vector<Job> &jobs_;
  const Start &start_;
  Tally *tally_;
  std::atomic<std::size_t> next_;    // the next job a worker takes
  std::atomic<std::size_t> handed_;  // jobs before it are handed over
  std::size_t end_;
  std::atomic<std::size_t> waiting_{0};  // workers waiting for room
  std::atomic<bool> stop_{false};        // set under mutex_, for room_
  bool sleeping_ = false;                // the calling thread waits on ready_; under mutex_
  std::vector<Slot> slots_;              // job i's at i % size
  std::mutex mutex_;
  std::condition_variable ready_;  // the next outcome is in its slot
  std::condition_variable room_;   // a slot is free, or the jobs stop
  Team workers_;                   // last, so that it is done first
};

}  // namespace

bool CanVouch(const Job &job, const Start &start) {
  return Gas(job.generator, job.seed, job.count, start, 0).CanVouch();
}

std::uint64_t WorkOf(std::int32_t count, std::size_t vessels) {
  const auto summed = static_cast<std::uint64_t>(std::max(count, 1)) - 1;
  return (summed + 2) * vessels;
}

Outcome Evaluate(const Job &job, const Start &start, unsigned threads, Tally *tally) {
  if (tally != nullptr) tally->StopHere();
  Gas gas(job.generator, job.seed, job.count, start, threads);
  Outcome outcome;
  outcome.ensembled = gas.Ensemble();
  outcome.pushed.resize(job.vessels.size());
  gas.Push(job.vessels.data(), job.vessels.size(), outcome.pushed.data(), tally);
  // Push added the particles of the sums in every vessel.
  if (tally != nullptr) tally->Add(2 * job.vessels.size());
  return outcome;
}

void EvaluateJobs(const std::vector<Job> &jobs, const Start &start, unsigned threads,
                  const std::function<void(std::size_t, Outcome &)> &done, Tally *tally) {
  threads = std::max(threads, 1u);
  // A job that fills the processors alone, or is too small to be worth a
  // thread of its own, runs alone; the others side by side.
  const auto beside = [&](std::size_t index) {
    return threads > 1 && !Tiny(jobs[index]) && !FillsProcessors(jobs[index], threads);
  };
  ForEachStretch(
      jobs.size(), beside,
      [&](std::size_t index) {
        Outcome outcome = Evaluate(jobs[index], start, threads, tally);
        done(index, outcome);
      },
      [&](std::size_t first, std::size_t end) {
        SideBySide side(jobs, start, first, end, threads, tally);
        for (std::size_t index = first; index < end; ++index) {
          Outcome outcome = side.Next(index);
          done(index, outcome);
        }
      });
}

std::uint64_t MemoryNeeded(const Job &job, const Start &start, unsigned threads) {
  threads = std::max(threads, 1u);
  const std::size_t vessels = job.vessels.size();
  const auto outcome = [&](std::size_t in_pass) {
    return sizeof(Outcome) + vessels * sizeof(Pushed) + in_pass * sizeof(Vessel);
  };
  if (threads == 1 || Tiny(job) || FillsProcessors(job, threads)) {
    const Gas gas(job.generator, job.seed, job.count, start, threads);
    const std::size_t in_pass = std::min(vessels, gas.VesselsPerPass());
    return gas.MemoryNeeded(in_pass) + outcome(in_pass);
  }
  const Gas gas(job.generator, job.seed, job.count, start, 1);
  const std::size_t in_pass = std::min(vessels, gas.VesselsPerPass());
  return threads * gas.MemoryNeeded(in_pass) + kAheadPerThread * threads * outcome(in_pass);
}

std::vector<Outcome> EvaluateJobs(const std::vector<Job> &jobs, const Start &start,
                                  unsigned threads) {
  std::vector<Outcome> outcomes;
  outcomes.reserve(jobs.size());
  EvaluateJobs(jobs, start, threads,
               [&](std::size_t, Outcome &outcome) { outcomes.push_back(std::move(outcome)); });
  return outcomes;
}

}  // namespace fast
