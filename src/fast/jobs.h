// Many gases evaluated by one call: each job a gas (generator, seed,
// count) in its vessels. A gas too small to fill the processors alone runs
// side by side with the jobs beside it, each on one thread; a large one
// runs alone on all of them. Neither the order of the results nor a bit of
// any result depends on the number of threads or on how the jobs ran.
#ifndef PERFEKTGAS_FAST_JOBS_H
#define PERFEKTGAS_FAST_JOBS_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "fast/fast.h"
#include "fast/tally.h"
#include "generator/generator.h"

namespace fast {

// A gas of `count` particles from srand(seed) of `generator`'s rand(), in
// each of `vessels`.
struct Job {
  Generator generator = Generator::kGlibc;
  std::uint32_t seed = 1;
  std::int32_t count = 0;
  std::vector<Vessel> vessels;
};

// A job's results: what the ensemble leaves, and what each vessel's Push,
// Temp and Hit leave, in the order of the vessels. Each is the very bits of
// the job's single run in that vessel from `start`.
struct Outcome {
  Ensembled ensembled{};
  std::vector<Pushed> pushed;
};

// Whether the fast evaluation can vouch for the job from `start`; the model
// must run it otherwise (see Gas::CanVouch).
bool CanVouch(const Job &job, const Start &start);

// The units of work a gas of `count` particles in `vessels` vessels is
// reckoned at in a Tally: one for each particle of its pressure sums in
// each vessel, as Gas::Push adds them chunk by chunk, and two a vessel for
// the rest of it, so that a gas without sums counts too.
std::uint64_t WorkOf(std::int32_t count, std::size_t vessels);

// The job alone, its pressure sums on up to `threads` threads. Adds the
// job's WorkOf to `tally` (when not null) as it goes, the last of it once
// the outcome is there, and stops where the tally says so.
Outcome Evaluate(const Job &job, const Start &start, unsigned threads, Tally *tally = nullptr);

// Evaluates every job from `start` on up to `threads` threads (at least 1)
// and hands each outcome to done(index, outcome) on the calling thread, in
// the order of the jobs, as soon as it and every one before it is done.
// Needs CanVouch for every job. Outcomes done but not yet handed over are
// at most a few per thread. An exception from `done`, or from a job (such
// as std::bad_alloc, or Stopped where `tally` says stop), stops the jobs
// not yet started and is thrown on once the running ones end. Each job
// adds its WorkOf to `tally`, when not null, as Evaluate does.
void EvaluateJobs(const std::vector<Job> &jobs, const Start &start, unsigned threads,
                  const std::function<void(std::size_t, Outcome &)> &done, Tally *tally = nullptr);

// Bytes EvaluateJobs holds at most at once for jobs like `job` (its count
// and number of vessels) from `start` on `threads` threads, beyond the
// jobs themselves: alone, the gas's own need on every thread; side by
// side, a gas on each thread and the outcomes done ahead of their turn.
std::uint64_t MemoryNeeded(const Job &job, const Start &start, unsigned threads);

// The same, the outcomes returned in the order of the jobs.
std::vector<Outcome> EvaluateJobs(const std::vector<Job> &jobs, const Start &start,
                                  unsigned threads);

}  // namespace fast

#endif
