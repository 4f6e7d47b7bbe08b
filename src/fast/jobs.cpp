#include "fast/jobs.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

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

// Jobs [begin, end) on `threads` threads side by side, each job on one.
class SideBySide {
 public:
  SideBySide(const std::vector<Job> &jobs, const Start &start, std::size_t begin, std::size_t end,
             unsigned threads)
      : jobs_(jobs),
        start_(start),
        next_(begin),
        handed_(begin),
        end_(end),
        slots_(kAheadPerThread * threads) {
    try {
      for (unsigned i = 0; i < threads && i < end - begin; ++i)
        workers_.emplace_back([this] { Work(); });
    } catch (const std::system_error &) {
      // Fewer threads than asked for still finish the jobs; with none,
      // Next works them out on the calling thread.
    }
  }

  ~SideBySide() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    for (std::thread &worker : workers_) worker.join();
  }

  SideBySide(const SideBySide &) = delete;
  SideBySide &operator=(const SideBySide &) = delete;

  // The outcome of job `index`, the next one in order; throws what the job
  // threw.
  Outcome Next(std::size_t index) {
    if (workers_.empty()) return Evaluate(jobs_[index], start_, 1);
    std::unique_lock<std::mutex> lock(mutex_);
    Slot &slot = slots_[index % slots_.size()];
    changed_.wait(lock, [&] { return slot.ready; });
    slot.ready = false;
    handed_ = index + 1;
    changed_.notify_all();
    if (slot.error) std::rethrow_exception(std::exchange(slot.error, nullptr));
    Outcome outcome = std::move(*slot.outcome);
    slot.outcome.reset();
    return outcome;
  }

 private:
  struct Slot {
    std::optional<Outcome> outcome;
    std::exception_ptr error;
    bool ready = false;
  };

  void Work() {
    for (;;) {
      std::size_t index = 0;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock,
                      [&] { return stop_ || next_ >= end_ || next_ < handed_ + slots_.size(); });
        if (stop_ || next_ >= end_) return;
        index = next_++;
      }
      std::optional<Outcome> outcome;
      std::exception_ptr error;
      try {
        outcome = Evaluate(jobs_[index], start_, 1);
      } catch (...) {
        error = std::current_exception();
      }
      {
        const std::lock_guard<std::mutex> lock(mutex_);
        Slot &slot = slots_[index % slots_.size()];
        slot.outcome = std::move(outcome);
        slot.error = error;
        slot.ready = true;
      }
      changed_.notify_all();
    }
  }

  const std::vector<Job> &jobs_;
  const Start &start_;
  std::size_t next_;    // the next job a worker takes
  std::size_t handed_;  // jobs before it are handed over
  std::size_t end_;
  bool stop_ = false;
  std::vector<Slot> slots_;  // job i's at i % size
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::thread> workers_;
};

}  // namespace

bool CanVouch(const Job &job, const Start &start) {
  return Gas(job.generator, job.seed, job.count, start, 0).CanVouch();
}

Outcome Evaluate(const Job &job, const Start &start, unsigned threads) {
  Gas gas(job.generator, job.seed, job.count, start, threads);
  Outcome outcome;
  outcome.ensembled = gas.Ensemble();
  outcome.pushed.resize(job.vessels.size());
  gas.Push(job.vessels.data(), job.vessels.size(), outcome.pushed.data());
  return outcome;
}

void EvaluateJobs(const std::vector<Job> &jobs, const Start &start, unsigned threads,
                  const std::function<void(std::size_t, Outcome &)> &done) {
  threads = std::max(threads, 1u);
  for (std::size_t index = 0; index < jobs.size();) {
    if (threads == 1 || FillsProcessors(jobs[index], threads)) {
      Outcome outcome = Evaluate(jobs[index], start, threads);
      done(index, outcome);
      ++index;
      continue;
    }
    std::size_t end = index;
    while (end < jobs.size() && !FillsProcessors(jobs[end], threads)) ++end;
    SideBySide side(jobs, start, index, end, threads);
    for (; index < end; ++index) {
      Outcome outcome = side.Next(index);
      done(index, outcome);
    }
  }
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
