// Runs of the gas: by the fast evaluation wherever it can vouch for the
// draws, by the model otherwise, with the same bits either way.
//
// A run by the model takes the model's run state (the globals of
// model/perfektgas.h, Draw and Progress among them) under one lock, for
// its whole length, sets it and runs the model's operations through Drive
// (engine/drive.h), and puts it back at its start values when it ends,
// however it ends. Nothing declared here reads or writes the run state in
// its interface: values go in as arguments and results come out as values.
#ifndef PERFEKTGAS_ENGINE_RUN_H
#define PERFEKTGAS_ENGINE_RUN_H

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "engine/memory_check.h"
#include "fast/fast.h"
#include "fast/jobs.h"
#include "fast/tally.h"
#include "generator/generator.h"
#include "model/perfektgas.h"
#include "platform/memory.h"

// The most threads a caller may ask for (Controls::threads): far more
// than any machine's processors, and few enough that what each costs a
// run (fast::Gas::MemoryNeeded counts a quarter of a MiB) stays a small
// need. A face refuses more, naming it.
constexpr unsigned kMostThreads = 1024;

// How a run or a study is done, as its caller asks.
struct Controls {
  // Whose rand() the gas is drawn from: its stream reproduced (for the
  // model too, which then draws from the reproduction), never the
  // process's own rand(). Without one, the process's rand() as Recognize
  // tells it: what the console program does, so that a rand() of another
  // kind still gives its own gas.
  std::optional<Generator> generator;
  // Threads of the fast evaluation, at most kMostThreads; 0: all the
  // processors the process may use (ProcessorsToUse).
  unsigned threads = 0;
  // Every run by the model, the readable definition, even where the fast
  // evaluation would vouch for it: for holding the two against each other.
  bool model = false;
  // Called on the calling thread as the work goes on: `done` of `all`
  // particles of a single run's `step` ("Drawing", "Colliding", "Moving"
  // by the model, "Computing" by the fast evaluation), or of a study's
  // runs ("Running": the runs' worth of work done, each run's share
  // its gas's particles). The fast evaluation's work goes on on other
  // threads meanwhile, never waiting for it: it is told at once and then
  // every kReportEvery after its last call returned (see Watched), and the
  // model, which runs on the calling thread, tells it as often at most.
  // Returning false stops the call, which throws Stopped. Empty: nothing
  // is called, nothing stops.
  std::function<bool(std::uint64_t done, std::uint64_t all, const char *step)> progress;
};

// What a call throws when its progress callback returned false. The run
// state is at its start values again, and the engine ready for the next
// call.
using Stopped = fast::Stopped;

// How often the progress callback is told at most.
constexpr std::chrono::milliseconds kReportEvery{100};

// Runs work() on a thread of the pool while the calling thread tells
// controls.progress how far it has come, done() of `all` in `step`: at
// once, then every kReportEvery after the last call returned, until the
// work ends; neither waits for the other. A false from the callback, or an
// exception from it, asks the work to stop (tally.Stop()), waits for its
// end, and throws Stopped, or that exception. An exception from the work
// is thrown on once it has ended. Without controls.progress, work() simply
// runs on the calling thread; where the pool has no thread to give, too,
// and the callback is told after the tally's additions, at most every
// kReportEvery, on that thread; so too with `here`, for work too short to
// be worth handing to another thread.
void Watched(const Controls &controls, fast::Tally &tally, const char *step, std::uint64_t all,
             const std::function<std::uint64_t()> &done, const std::function<void()> &work,
             bool here = false);

// Tells whose rand() `draw` is by its first values, compared with each
// reproduction. Afterwards the draws start again: from srand(seed) when a
// seed is given, whatever the generator; without one, for a recognized
// generator by srand(1) (the unseeded sequence is that of srand(1)), and
// for any other Draw replays the values taken before it goes on with
// std::rand, so that the model sees the very sequence rand() gives.
// Only std::rand is ever recognized: a Draw pointed elsewhere is the
// caller's own sequence, and no seed touches it.
std::optional<Generator> Recognize(std::optional<std::uint32_t> seed = std::nullopt);

// Values compared by Recognize, enough that another generator agrees with
// neither reproduction only by a vanishing chance.
constexpr int kRecognized = 64;

// The processors the program may use, read once per process (the affinity
// mask and, on Linux, the control groups' quotas): every run after the
// first takes the same number. Both may change while the process runs (a
// sched_setaffinity, a quota written), and reading them again costs more
// than a small run (the control groups' files); kept all the same, as the
// number only says how many threads a run starts, never its bits, and each
// study's memory is budgeted for the threads it runs on: a stale number
// costs speed at worst, never a wrong result or a limit passed.
unsigned ProcessorsToUse();

// A gas of `count` particles (from srand(seed), or the unseeded gas
// without one) in each of `vessels`: the runs of a study that differ only
// in the vessel, done by one pass over their gas.
struct GasInVessels {
  std::int32_t count = 0;
  std::optional<std::uint32_t> seed;
  std::vector<fast::Vessel> vessels;
};

// Evaluates every gas in its vessels, each from the run state's start
// values, and hands its results, one fast::Pushed per vessel, to done(index, outcome) on the
// calling thread in the order of the runs, as each run and every one before
// it is done. Where the draws are a generator the fast evaluation
// reproduces, runs go through it, small ones side by side (see
// fast::EvaluateJobs); otherwise each goes through the model, one at a
// time, and a run whose arrays do not fit throws a Failure with kNoMemory.
// Either way every result has the bits of the run's single run, whatever
// the number of processors. Without controls.generator, a Draw pointed
// elsewhere than std::rand (a test's own sequence) is no generator the
// fast evaluation knows: the model's runs draw from it in turn, and no
// seed touches it. Leaves the run state at its start values, Draw as it
// was. An exception from `done` ends the runs and is thrown on.
// controls.progress is not called: each run adds its fast::WorkOf to
// `tally` (when not null) as it goes, and stops where it says so. Each
// count's need is checked against `left` (nothing: the memory available
// when the call starts), so that a study that checked its whole need
// against what was left when it started is held to that figure.
void EvaluateGases(const std::vector<GasInVessels> &runs, const Controls &controls,
                   const std::function<void(std::size_t, fast::Outcome &)> &done,
                   const std::optional<MemoryLeft> &left = std::nullopt,
                   fast::Tally *tally = nullptr);

// What EvaluateGases needs at most at once, beyond the runs it is given,
// for runs of some counts, as it would run them from the run state's
// start values, drawn as `controls` says: the fast evaluation's need for a
// count it vouches for, the model's arrays for any other.
class RunsMemory {
 public:
  // Tells, once, which of `counts` the fast evaluation vouches for.
  // Leaves the run state at its start values, Draw as it was.
  RunsMemory(const std::vector<std::int32_t> &counts, const Controls &controls);

  // Bytes for runs of `vessels` vessels each on `threads` threads (at
  // least 1), and the count that needs them.
  struct Need {
    std::uint64_t bytes = 0;
    std::int32_t count = 0;
  };
  [[nodiscard]] Need Bytes(unsigned threads, std::size_t vessels) const;

 private:
  std::optional<Generator> generator_;
  fast::Start start_{};
  std::vector<std::int32_t> vouched_;  // the counts the fast evaluation takes, ascending
  std::optional<std::int32_t> model_;  // the largest count the model takes
};

// The particles at `indices` (each below `count`, in any order) of the gas
// of `count` particles from srand(seed), or the unseeded gas without one,
// drawn as `controls` says, each handed to each(index, particle) in the
// order given: the model's arrays' values, by the fast evaluation, which
// needs none of them. Throws a Failure with kBadInput where the rand() to
// draw from is none the fast evaluation reproduces (controls.generator
// not given and the process's rand() neither glibc's nor the Windows C
// runtime's), or the run state's start holds what it cannot follow.
// Leaves the run state at its start values.
void EachParticle(std::int32_t count, std::optional<std::uint32_t> seed,
                  const std::vector<std::uint64_t> &indices, const Controls &controls,
                  const std::function<void(std::uint64_t, const fast::Particle &)> &each);

// A single run in two steps, as the dialogue asks for it: the ensemble
// once its count is known, then the vessel.
class SingleRun {
 public:
  // A gas of `count` particles (at least 0) from srand(seed), or the
  // unseeded gas without one, drawn as `controls` says.
  SingleRun(std::int32_t count, std::optional<std::uint32_t> seed, Controls controls);
  // The model's arrays back, if Ensemble obtained them, and the run state
  // at its start values: however the run ends.
  ~SingleRun();
  SingleRun(const SingleRun &) = delete;
  SingleRun &operator=(const SingleRun &) = delete;

  // What Print, RVK, VNK and RNK leave, from the run state as it is (its
  // start values, unless a test set it otherwise). The model's run checks
  // first that its arrays fit in memory and throws a Failure with
  // kNoMemory when they do not, or cannot be had; the fast one needs no
  // memory per particle and refuses no count. May throw Stopped.
  const fast::Ensembled &Ensemble();
  // Needs Ensemble. What Push, Temp and Hit then leave in `vessel`, as if
  // it were the only one: each call from the ensemble's time and sums. May
  // throw Stopped.
  fast::Pushed Push(const fast::Vessel &vessel);

  // Whether Ensemble chose the fast evaluation.
  [[nodiscard]] bool Fast() const { return gas_ != nullptr; }

  // After Ensemble: when the fast evaluation took fewer threads than the
  // processors (controls.threads 0) to fit in the memory or the address
  // space left, how many and which limit.
  [[nodiscard]] const std::optional<Slowed> &SlowedBy() const { return slowed_; }

  // A run by the model on the run state (run.cpp): a study's runs by the
  // model are made of it too.
  struct Model;

 private:
  std::int32_t count_;
  std::optional<std::uint32_t> seed_;
  Controls controls_;
  fast::Ensembled ensembled_{};
  std::unique_ptr<fast::Gas> gas_;  // the fast evaluation, when it runs
  std::unique_ptr<Model> model_;    // the model's run, holding the run state until it ends
  std::optional<Slowed> slowed_;
};

#endif
