#include "engine/run.h"

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <new>
#include <string>
#include <utility>

#include "engine/drive.h"
#include "engine/failure.h"
#include "engine/memory_check.h"
#include "fast/pool.h"
#include "fast/stretches.h"
#include "platform/processors.h"
#include "rules/progress.h"

namespace {

// The values Recognize took from rand() and their replay.
int taken[kRecognized];
int next_taken = 0;

int TakenThenRand() { return next_taken < kRecognized ? taken[next_taken++] : std::rand(); }

// The run state as it is, but for Draw.
void DrawFrom(int (*draw)()) {
  Perfektgas none;
  ModelState state = StateNow(none);
  state.Draw = draw;
  Drive(none, state);
}

// The run state at its start values, but for Draw.
void StartDrawingFrom(int (*draw)()) {
  Perfektgas none;
  ModelState start;
  start.Draw = draw;
  Drive(none, start);
}

bool Reproduces(Generator generator) {
  Stream stream(generator, 0);
  for (const int value : taken) {
    if (stream.Next() != value) return false;
  }
  return true;
}

}  // namespace

std::optional<Generator> Recognize(std::optional<std::uint32_t> seed) {
  if (Draw != &std::rand) return std::nullopt;
  for (int &value : taken) value = std::rand();
  for (const Generator generator : {Generator::kGlibc, Generator::kMsvcrt}) {
    if (Reproduces(generator)) {
      std::srand(seed.value_or(1));
      return generator;
    }
  }
  if (seed) {
    // A seeded gas is that of srand(seed) for any rand(): nothing taken
    // before counts.
    std::srand(*seed);
    return std::nullopt;
  }
  next_taken = 0;
  DrawFrom(TakenThenRand);
  return std::nullopt;
}

unsigned ProcessorsToUse() {
  static const unsigned processors = UsableCpus();
  return processors;
}

namespace {

// The stream a run by the model draws from, under the lock, when the
// caller named the generator: the process's rand() is never called then.
std::optional<Stream> replayed;
int Replayed() { return replayed->Next(); }

// The model's draws from the stream of `generator` after srand(seed).
// Needs the lock.
int (*ReplayOf(Generator generator, std::uint32_t seed))() {
  replayed.emplace(generator, 0, seed);
  return Replayed;
}

using Clock = std::chrono::steady_clock;

// Whom Tell tells, on the thread that runs the work.
struct Watching {
  const Controls *controls;
  std::uint64_t all;
  Clock::time_point next;  // of the next call
};
thread_local Watching *watching = nullptr;

// The progress of the model's steps, handed on to the caller's callback at
// most every kReportEvery: a false from it stops the work.
void Tell(const char *step, std::int32_t done) {
  if (Clock::now() < watching->next) return;
  if (!watching->controls->progress(static_cast<std::uint64_t>(done), watching->all, step)) {
    throw Stopped();
  }
  watching->next = Clock::now() + kReportEvery;
}

// Tell points to `controls` for its scope, and Tell is what the model
// reports to (or nothing, where the caller asked for no progress).
class Watch {
 public:
  Watch(const Controls &controls, std::int32_t count)
      : watching_{&controls, static_cast<std::uint64_t>(count), Clock::time_point{}},
        before_(watching) {
    watching = &watching_;
  }
  ~Watch() { watching = before_; }
  Watch(const Watch &) = delete;
  Watch &operator=(const Watch &) = delete;

  [[nodiscard]] void (*Callback() const)(const char *, std::int32_t) {
    return watching_.controls->progress ? Tell : nullptr;
  }

 private:
  Watching watching_;
  Watching *before_;
};

}  // namespace

void Watched(const Controls &controls, fast::Tally &tally, const char *step, std::uint64_t all,
             const std::function<std::uint64_t()> &done, const std::function<void()> &work,
             bool here) {
  if (!controls.progress) {
    work();
    return;
  }
  const auto tell = [&] { return controls.progress(std::min(done(), all), all, step); };
  // On this thread, told between the work's pieces.
  const auto on_this_thread = [&] {
    Clock::time_point next = Clock::now() + kReportEvery;
    tally.ReportInline([&] {
      if (Clock::now() < next) return;
      if (!tell()) tally.Stop();
      next = Clock::now() + kReportEvery;
    });
    if (!tell()) throw Stopped();
    work();
  };
  if (here) {
    on_this_thread();
    return;
  }
  // The work's end, told to this thread.
  std::mutex mutex;
  std::condition_variable ended_now;
  bool ended = false;
  std::exception_ptr error;
  fast::Team worker(1, [&] {
    try {
      work();
    } catch (...) {
      error = std::current_exception();
    }
    const std::lock_guard<std::mutex> lock(mutex);
    ended = true;
    ended_now.notify_all();
  });
  if (worker.Size() == 0) {
    on_this_thread();
    return;
  }
  bool stopped = false;
  std::exception_ptr told_error;
  try {
    for (;;) {
      if (!tell()) {
        stopped = true;
        break;
      }
      std::unique_lock<std::mutex> lock(mutex);
      if (ended_now.wait_for(lock, kReportEvery, [&] { return ended; })) break;
    }
  } catch (...) {
    told_error = std::current_exception();
  }
  if (stopped || told_error) tally.Stop();
  worker.Join();
  if (told_error) std::rethrow_exception(told_error);
  if (stopped) throw Stopped();
  if (error) std::rethrow_exception(error);
}

// A run by the model: the run state taken for the whole run, and its
// start values, and Draw as it was before, given back at the end.
struct SingleRun::Model {
  explicit Model(std::unique_lock<std::recursive_mutex> held, int (*kept_draw)())
      : lock(std::move(held)), kept(kept_draw) {}
  ~Model() {
    Drive(N, state, {&Perfektgas::DEL});
    StartDrawingFrom(kept);
  }
  Model(const Model &) = delete;
  Model &operator=(const Model &) = delete;

  // Before: `from` the run state as the run starts from it, its draws
  // arranged. After: Print, RVK, VNK and RNK of `count` particles done,
  // their arrays checked against the memory left first, what they leave
  // kept.
  void Ensemble(ModelState from, std::int32_t count, void (*progress)(const char *, std::int32_t)) {
    sums[0] = from.P1;
    sums[1] = from.P2;
    sums[2] = from.P3;
    from.buffer = count;
    state = from;
    // Refused here, before any array exists, rather than by the kernel
    // midway through a run that was never going to fit.
    CheckMemory(count, MemoryNeeded(count), MemoryLeftNow());
    try {
      state = Drive(N, state, {&Perfektgas::Print});
    } catch (const std::bad_alloc &) {
      ArraysNotObtained(count, MemoryNeeded(count));
    }
    state.Progress = progress;
    state = Drive(N, state, {&Perfektgas::RVK, &Perfektgas::VNK, &Perfektgas::RNK});
    // Nobody told after the ensemble: the caller's callback may be gone.
    state.Progress = nullptr;
    state = Drive(N, state);
    ensembled = {state.dr, state.e, state.dlr, state.v, state.ri, state.t};
  }

  // Push, Temp and Hit in `vessel`, from the ensemble's time and the sums
  // the run started from.
  fast::Pushed Push(const fast::Vessel &vessel) {
    state.t = ensembled.t;
    state.P1 = sums[0];
    state.P2 = sums[1];
    state.P3 = sums[2];
    state.a = vessel.a;
    state.b = vessel.b;
    state.c = vessel.c;
    state = Drive(N, state, {&Perfektgas::Push, &Perfektgas::Temp, &Perfektgas::Hit});
    return {state.t, state.P1, state.P2, state.P3, state.P, state.T, state.nn};
  }

  std::unique_lock<std::recursive_mutex> lock;
  int (*kept)();
  Perfektgas N;
  // The run state as the last of the model's operations left it; its
  // count from Ensemble on, which DEL needs.
  ModelState state;
  double sums[3] = {0, 0, 0};
  fast::Ensembled ensembled{};
};

namespace {

// Before: jobs[first, end) are runs the fast evaluation vouches for.
// After: they are moved out, in order, each count and number of vessels
// among them checked once against the memory left; a run that would not
// fit throws its Failure before any of them runs.
std::vector<fast::Job> TakeGroup(std::vector<fast::Job> &jobs, std::size_t first, std::size_t end,
                                 const fast::Start &start, unsigned threads,
                                 const MemoryLeft &left) {
  std::vector<fast::Job> group;
  group.reserve(end - first);
  std::int32_t checked_count = -1;
  std::size_t checked_vessels = 0;
  for (std::size_t i = first; i < end; ++i) {
    if (jobs[i].count != checked_count || jobs[i].vessels.size() != checked_vessels) {
      checked_count = jobs[i].count;
      checked_vessels = jobs[i].vessels.size();
      const fast::Gas gas(jobs[i].generator, jobs[i].seed, checked_count, start, threads);
      CheckMemory(checked_count, gas.MemoryNeeded(std::min(checked_vessels, gas.VesselsPerPass())),
                  left);
    }
    group.push_back(std::move(jobs[i]));
  }
  return group;
}

}  // namespace

void EvaluateGases(const std::vector<GasInVessels> &runs, const Controls &controls,
                   const std::function<void(std::size_t, fast::Outcome &)> &done,
                   const std::optional<MemoryLeft> &left, fast::Tally *tally) {
  // Without a generator named, telling the process's rand() and its
  // srand() are the run state's too: held for the whole call.
  std::unique_lock<std::recursive_mutex> told(RunStateLock(), std::defer_lock);
  if (!controls.generator) told.lock();
  std::optional<Generator> generator = controls.generator;
  int (*draw)() = nullptr;
  fast::Start start{};
  {
    const std::lock_guard<std::recursive_mutex> lock(RunStateLock());
    // A Draw pointed elsewhere than std::rand is the caller's own sequence
    // (see Recognize): kept, and the model's.
    draw = Draw;
    StartDrawingFrom(draw);
    start = fast::StartOf(Perfektgas{});
    if (!generator) generator = Recognize(1);
  }
  std::vector<fast::Job> jobs;
  if (generator && !controls.model) {
    for (const GasInVessels &run : runs) {
      jobs.push_back({*generator, run.seed.value_or(1), run.count, run.vessels});
    }
  }
  // Whether the fast evaluation can vouch for a run, and what it needs,
  // depend on the count (and the vessels of a pass) alone: told once for
  // the runs of one count in a row, which a study's runs mostly are.
  std::int32_t told_count = -1;
  bool vouched = false;
  const auto fast = [&](std::size_t index) {
    if (jobs.empty()) return false;
    if (jobs[index].count != told_count) {
      told_count = jobs[index].count;
      vouched = fast::CanVouch(jobs[index], start);
    }
    return vouched;
  };
  const unsigned threads = controls.threads != 0 ? controls.threads : ProcessorsToUse();
  // The fast evaluation's memory, read once for the call: it needs little.
  const MemoryLeft memory = left ? *left : AvailableMemory();
  // The runs the fast evaluation takes, in stretches; each other one by
  // the model, in turn.
  ForEachStretch(
      runs.size(), fast,
      [&](std::size_t index) {
        const GasInVessels &run = runs[index];
        if (tally != nullptr) tally->StopHere();
        fast::Outcome outcome;
        {
          SingleRun::Model model(std::unique_lock<std::recursive_mutex>(RunStateLock()), draw);
          ModelState from;
          if (controls.generator) {
            from.Draw = ReplayOf(*controls.generator, run.seed.value_or(1));
          } else {
            from.Draw = draw;
            if (draw == &std::rand) std::srand(run.seed.value_or(1));
          }
          model.Ensemble(from, run.count, nullptr);
          outcome.ensembled = model.ensembled;
          for (const fast::Vessel &vessel : run.vessels) {
            outcome.pushed.push_back(model.Push(vessel));
          }
        }
        if (tally != nullptr) tally->Add(fast::WorkOf(run.count, run.vessels.size()));
        done(index, outcome);
      },
      [&](std::size_t first, std::size_t end) {
        std::vector<fast::Job> group = TakeGroup(jobs, first, end, start, threads, memory);
        fast::EvaluateJobs(
            group, start, threads,
            [&](std::size_t i, fast::Outcome &outcome) { done(first + i, outcome); }, tally);
      });
}

RunsMemory::RunsMemory(const std::vector<std::int32_t> &counts, const Controls &controls) {
  {
    // As EvaluateGases starts: the rand() told, from the start values.
    const std::lock_guard<std::recursive_mutex> lock(RunStateLock());
    int (*const draw)() = Draw;
    StartDrawingFrom(draw);
    start_ = fast::StartOf(Perfektgas{});
    generator_ = controls.generator ? controls.generator : Recognize(1);
    StartDrawingFrom(draw);
  }
  if (controls.model) generator_.reset();
  std::int32_t told = -1;
  for (const std::int32_t count : counts) {
    if (count == told) continue;
    told = count;
    if (generator_ && fast::CanVouch({*generator_, 1, count, {}}, start_)) {
      vouched_.push_back(count);
    } else {
      model_ = std::max(model_.value_or(count), count);
    }
  }
  std::sort(vouched_.begin(), vouched_.end());
  vouched_.erase(std::unique(vouched_.begin(), vouched_.end()), vouched_.end());
}

RunsMemory::Need RunsMemory::Bytes(unsigned threads, std::size_t vessels) const {
  Need most;
  const auto consider = [&](std::uint64_t bytes, std::int32_t count) {
    if (bytes > most.bytes) most = {bytes, count};
  };
  if (model_) consider(MemoryNeeded(*model_), *model_);
  if (vouched_.empty()) return most;
  const auto need = [&](std::int32_t count) {
    const fast::Job job{*generator_, 1, count, std::vector<fast::Vessel>(vessels)};
    return fast::MemoryNeeded(job, start_, threads);
  };
  // A gas alone on the threads needs more the more particles it has, and
  // so do gases side by side: the largest count, and the largest of those
  // too small to fill the threads alone, need the most.
  consider(need(vouched_.back()), vouched_.back());
  const auto fills = [&](std::int32_t count) {
    return fast::Gas(*generator_, 1, count, start_, threads).Chunks() >= threads;
  };
  const auto first_filling = std::partition_point(
      vouched_.begin(), vouched_.end(), [&](std::int32_t count) { return !fills(count); });
  if (first_filling != vouched_.begin()) consider(need(*(first_filling - 1)), *(first_filling - 1));
  return most;
}

SingleRun::SingleRun(std::int32_t count, std::optional<std::uint32_t> seed, Controls controls)
    : count_(count), seed_(seed), controls_(std::move(controls)) {}

SingleRun::~SingleRun() = default;

const fast::Ensembled &SingleRun::Ensemble() {
  std::unique_lock<std::recursive_mutex> lock(RunStateLock());
  int (*const kept)() = Draw;
  const std::optional<Generator> generator =
      controls_.generator ? controls_.generator : Recognize(seed_);
  const unsigned processors = controls_.threads != 0 ? controls_.threads : ProcessorsToUse();
  unsigned threads = processors;
  const Watch watch(controls_, count_);
  if (generator && !controls_.model) {
    // Recognize started the sequence again from the seed, or from srand(1);
    // the fast evaluation reads none of it but the start values.
    const auto gas_on = [&](unsigned on) {
      return std::make_unique<fast::Gas>(*generator, seed_.value_or(1), count_,
                                         fast::StartOf(Perfektgas{}), on);
    };
    auto gas = gas_on(threads);
    if (gas->CanVouch()) {
      lock.unlock();
      // Tiny as it is next to the model's, inside a tight limit even this
      // takes fewer threads, as a study does, or is refused rather than
      // killed: resident, its need; of address space, that and every
      // started thread's stack and arena (one thread is the calling one).
      const MemoryLeft memory = MemoryLeftFor(gas->MemoryNeeded());
      const std::optional<AddressSpaceLeft> space = AddressSpaceLimit();
      const std::uint64_t per_thread = ThreadStackBytes() + ArenaBytesPerThread();
      const auto space_of = [&](unsigned on) {
        return gas->MemoryNeeded() + (on > 1 ? on : 0) * per_thread;
      };
      const auto fits = [&](unsigned on) {
        return gas->MemoryNeeded() <= memory.bytes && (!space || space_of(on) <= space->bytes);
      };
      while (!fits(threads) && threads > 1) {
        const bool by_memory = gas->MemoryNeeded() > memory.bytes;
        threads /= 2;
        gas = gas_on(threads);
        if (controls_.threads == 0) {
          slowed_ =
              Slowed{threads, processors, by_memory ? LimitNamed(memory) : LimitNamed(*space)};
        }
      }
      CheckMemory(count_, gas->MemoryNeeded(), memory);
      if (space) CheckAddressSpace(count_, space_of(threads), *space);
      gas_ = std::move(gas);
      ensembled_ = gas_->Ensemble();
      return ensembled_;
    }
  }
  model_ = std::make_unique<Model>(std::move(lock), kept);
  ModelState from = StateNow(Perfektgas{});
  if (controls_.generator) from.Draw = ReplayOf(*controls_.generator, seed_.value_or(1));
  model_->Ensemble(from, count_, watch.Callback());
  ensembled_ = model_->ensembled;
  return ensembled_;
}

fast::Pushed SingleRun::Push(const fast::Vessel &vessel) {
  if (model_) return model_->Push(vessel);
  // The gas's particles summed, of all of them.
  fast::Tally tally;
  fast::Pushed pushed{};
  // A gas of one chunk sums it on the thread that pushes it, at most
  // fast::Gas::kParticlesPerChunk particles, a few milliseconds: handing
  // that to a thread of the pool and waiting for it would cost more than
  // a small gas's whole run.
  Watched(
      controls_, tally, "Computing", static_cast<std::uint64_t>(std::max(count_, 0)),
      [&] { return tally.Done(); }, [&] { gas_->Push(&vessel, 1, &pushed, &tally); },
      gas_->Chunks() <= 1);
  return pushed;
}

void EachParticle(std::int32_t count, std::optional<std::uint32_t> seed,
                  const std::vector<std::uint64_t> &indices, const Controls &controls,
                  const std::function<void(std::uint64_t, const fast::Particle &)> &each) {
  std::optional<Generator> generator = controls.generator;
  fast::Start start{};
  {
    const std::lock_guard<std::recursive_mutex> lock(RunStateLock());
    int (*const draw)() = Draw;
    StartDrawingFrom(draw);
    start = fast::StartOf(Perfektgas{});
    if (!generator) generator = Recognize(seed);
    StartDrawingFrom(draw);
  }
  if (!generator) {
    throw Failure(kBadInput,
                  "the particles need a rand() the program reproduces, glibc's or the Windows C "
                  "runtime's, and this one is neither");
  }
  fast::Gas gas(*generator, seed.value_or(1), count, start, 1);
  if (!gas.CanVouch()) throw Failure(kBadInput, "the particles cannot be followed from this start");
  // Indices in a row taken together: one jump of the generator for each
  // stretch, read on in order.
  constexpr std::size_t kAtOnce = 4096;
  std::vector<fast::Particle> got(kAtOnce);
  for (std::size_t i = 0; i < indices.size();) {
    std::size_t n = 1;
    while (n < kAtOnce && i + n < indices.size() && indices[i + n] == indices[i] + n) ++n;
    gas.Particles(indices[i], n, got.data());
    for (std::size_t j = 0; j < n; ++j) each(indices[i + j], got[j]);
    i += n;
  }
}
