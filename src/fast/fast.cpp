#include "fast/fast.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

#include "fast/blocksum.h"
#include "fast/kernel.h"
#include "fast/pool.h"
#include "platform/cpu_features.h"
#include "rules/geometry.h"
#include "rules/rules.h"

namespace fast {

namespace {

// Worker threads that work out chunks 0, 1, 2, ... in order of taking, and
// the thread that made them waiting for each chunk in turn.
class Workers {
 public:
  // Starts up to `threads` workers of the pool running work(index) for
  // every index below `chunks`; where not one thread is asked for or can be
  // had, each chunk is worked out on this thread when it is waited for, so
  // that the progress between chunks shows as it goes.
  Workers(unsigned threads, std::uint64_t chunks, std::function<void(std::uint64_t)> work)
      : done_(new std::atomic<bool>[chunks]()),
        chunks_(chunks),
        work_(std::move(work)),
        team_(threads, [this] { Run(); }) {}

  // However the waiting thread leaves (the progress display may fail to
  // get memory), the workers stop after their chunk and are back in the
  // pool once team_, the last member, goes.
  ~Workers() { next_ = chunks_; }

  Workers(const Workers &) = delete;
  Workers &operator=(const Workers &) = delete;

  // Returns once chunk `index` is worked out. Without workers, the chunks
  // must be waited for in order.
  void WaitFor(std::uint64_t index) {
    if (team_.Size() == 0) {
      work_(index);
      return;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    finished_.wait(lock, [&] { return done_[index].load(); });
  }

 private:
  void Run() {
    for (std::uint64_t index = next_++; index < chunks_; index = next_++) {
      work_(index);
      {
        const std::lock_guard<std::mutex> lock(mutex_);
        done_[index] = true;
      }
      finished_.notify_one();
    }
  }

  std::unique_ptr<std::atomic<bool>[]> done_;
  std::uint64_t chunks_;
  std::function<void(std::uint64_t)> work_;
  std::atomic<std::uint64_t> next_{0};
  std::mutex mutex_;
  std::condition_variable finished_;
  Team team_;
};

}  // namespace

Start StartOf(const Perfektgas &N) { return {t, dt, m, dlr, ri, v, P1, P2, P3, N.dr, N.e}; }

RunState StateOf(const Ensembled &ensembled, const Pushed &pushed, const Vessel &vessel) {
  RunState state;
  state.t = pushed.t;
  state.dlr = ensembled.dlr;
  state.ri = ensembled.ri;
  state.v = ensembled.v;
  state.P1 = pushed.P1;
  state.P2 = pushed.P2;
  state.P3 = pushed.P3;
  state.P = pushed.P;
  state.T = pushed.T;
  state.nn = pushed.nn;
  state.guard = WithinWallGuard(vessel.a, vessel.b, vessel.c, ensembled.ri);
  return state;
}

Gas::Gas(Generator generator, std::uint32_t seed, std::int32_t count, const Start &start,
         unsigned threads)
    : generator_(generator),
      seed_(seed),
      count_(count),
      start_(start),
      threads_(threads),
      block_(std::clamp<std::uint64_t>(Particles() / kLanes / kBlocksPerLane, kFewestPerBlock,
                                       kParticlesPerBlock)),
      chunk_(kParticlesPerChunk) {
  // Only a gas that already keeps every thread busy alone: a smaller one
  // is one chunk a thread takes whole, beside others (see EvaluateJobs),
  // and cut smaller it would start threads of its own.
  if (threads_ > 1 && Chunks() >= threads_) {
    while (chunk_ > kFewestPerChunk && Chunks() < kChunksPerThread * threads_) chunk_ /= 2;
  }
  after_ = {start.dr, start.e, start.dlr, start.v, start.ri, start.t};
}

void Gas::SetSizes(std::uint64_t block, std::uint64_t chunk) {
  block_ = std::max<std::uint64_t>(block, 1);
  chunk_ = std::max<std::uint64_t>(chunk / kLanes * kLanes, kLanes);
}

Simd Gas::Path() const { return KernelPath(simd_); }

std::uint64_t Gas::Particles() const { return static_cast<std::uint64_t>(std::max(count_, 1)) - 1; }

std::uint64_t Gas::Chunks() const { return (Particles() + chunk_ - 1) / chunk_; }

// A gas smaller than a chunk has summaries for its own particles only: a
// run of 1000 particles would otherwise clear some 800 KiB of them.
std::uint64_t Gas::SummariesPerChunk() const {
  const std::uint64_t longest = std::min(chunk_, Particles());
  return kLanes * ((longest / kLanes + block_ - 1) / block_) * 3;
}

std::size_t Gas::VesselsPerPass() const {
  const std::uint64_t per_vessel = Chunks() * SummariesPerChunk() * sizeof(BlockSum);
  if (per_vessel == 0) return most_per_pass_;
  return static_cast<std::size_t>(
      std::clamp<std::uint64_t>(kPassBytes / per_vessel, 1, most_per_pass_));
}

std::uint64_t Gas::MemoryNeeded(std::size_t vessels) const {
  // A worker's stack and what the system keeps for a thread: far less than
  // this, but it is the part that grows with the cores, not the count.
  constexpr std::uint64_t kPerThread = std::uint64_t{256} << 10;
  return Chunks() * (vessels * SummariesPerChunk() * sizeof(BlockSum) + sizeof(std::atomic<bool>)) +
         sizeof(Plan) + vessels * sizeof(Walls) + threads_ * kPerThread;
}

bool Gas::CanVouch() const {
  const auto n = static_cast<std::uint64_t>(std::max(count_, 0));
  return TimeLine(start_.t, start_.dt, 2 * n).Valid();
}

// After the collision pass, particle k < last holds what the pair
// (k, last) wrote with the e in force there (see VNK): the direction of
// p - r1[k] when r1[k] is not the last position p; on p, the direction of
// r1[differs] - p before `differs`, and after it the e of the row
// `differs`, p - r1[differs], or the e the pass started from when no
// particle differs. Only the last particle, `differs` and the particle
// before the last are needed here; the rest is the table of Push.
const Ensembled &Gas::Ensemble() {
  if (ensembled_ || count_ <= 0) {
    ensembled_ = true;
    return after_;
  }
  ensembled_ = true;
  const auto last = static_cast<std::uint64_t>(count_) - 1;
  Stream at_last(generator_, kDrawsPerParticle * last, seed_);
  const Draws drawn_last = Reduce(at_last);
  last_v_ = Velocity(drawn_last);
  last_slot_ = drawn_last.position;
  last_r_ = Position(last_slot_);

  // The last particle whose position differs from the last one's: almost
  // always the one before it, but a run of particles on one spot can be
  // long, so windows twice as long each time look further back.
  std::int64_t differs = -1;
  Vektor differs_r{0, 0, 0};
  for (std::uint64_t end = last, width = 1; end > 0 && differs < 0; width *= 2) {
    const std::uint64_t begin = end > width ? end - width : 0;
    Stream stream(generator_, kDrawsPerParticle * begin, seed_);
    for (std::uint64_t i = begin; i < end; ++i) {
      const Draws drawn = Reduce(stream);
      if (drawn.position != last_slot_) {
        differs = static_cast<std::int64_t>(i);
        differs_r = Position(drawn.position);
      }
      if (i == last - 1) after_.dr = Difference(last_r_, Position(drawn.position));
    }
    end = begin;
  }
  differs_ = differs;
  if (differs >= 0) {
    const Vektor d = Difference(last_r_, differs_r);
    after_.dlr = Length(d);
    after_.e = Direction(d, after_.dlr);
    borrowed_ = Direction(Difference(differs_r, last_r_));
  } else {
    borrowed_ = start_.e;
  }
  after_.v = Length(last_v_);

  // The free flight: only the last particle's length and the time remain.
  const TimeLine line(start_.t, start_.dt, last + 1);
  const double time = line.At(last + 1);
  after_.ri = Length(Flown(last_v_, time));
  after_.t = time;
  return after_;
}

// As the collision pass leaves them (see VNK and Ensemble): particle k
// below the last exchanges with the last one along the direction from its
// position to the last's; on the last position, along the direction the
// pass borrows there, from `differs` before it and, after it, the e that
// row `differs` left, which is the pass's final e. The time of particle k
// is the line's after k+1 additions.
void Gas::Particles(std::uint64_t first, std::uint64_t n, Particle *out) {
  if (n == 0) return;
  Ensemble();
  const auto last = static_cast<std::uint64_t>(count_) - 1;
  const TimeLine line(start_.t, start_.dt, first + n);
  Stream stream(generator_, kDrawsPerParticle * first, seed_);
  for (std::uint64_t i = 0; i < n; ++i) {
    const std::uint64_t k = first + i;
    const Draws drawn = Reduce(stream);
    Particle &p = out[i];
    p.v1 = Velocity(drawn);
    p.r1 = Position(drawn.position);
    if (k == last) {
      p.v2 = p.v1;
    } else {
      const Vektor d = Difference(last_r_, p.r1);
      const Vektor e = !IsZero(d)                                ? Direction(d, Length(d))
                       : static_cast<std::int64_t>(k) < differs_ ? borrowed_
                                                                 : after_.e;
      p.v2 = Exchanged(p.v1, last_v_, e);
    }
    p.r2 = Flown(p.v2, line.At(k + 1));
  }
}

std::unique_ptr<Plan> Gas::MakePlan(const TimeLine &line) const {
  auto plan = std::make_unique<Plan>();
  plan->generator = generator_;
  plan->seed = seed_;
  plan->position = last_slot_;
  plan->time0 = after_.t;
  plan->dt = start_.dt;
  plan->line = &line;
  plan->block = block_;
  plan->simd = Path();
  plan->MakeTables(last_r_, last_v_, borrowed_, PressureWeight(start_.m, count_));
  return plan;
}

// The chunks' blocks are added in the order of the particles: lane by
// lane, each lane's blocks in turn, then the chunk's last few particles.
// A block whose summary cannot be added (see AddBlock) is replayed, for
// every vessel that needs it at once.
void Gas::Sum(const Plan &plan, const Walls *walls, std::size_t vessels, double (*sums)[3],
              Tally *tally) {
  const std::uint64_t particles = Particles();
  const std::uint64_t chunks = Chunks();
  const std::uint64_t per_chunk = SummariesPerChunk();
  std::vector<BlockSum> summaries(chunks * per_chunk * vessels);
  auto chunk_at = [&](std::uint64_t index) {
    const std::uint64_t first = index * chunk_;
    return Chunk{first, std::min(chunk_, particles - first),
                 summaries.data() + index * per_chunk * vessels, per_chunk};
  };
  // A single chunk is worked out on this thread: starting a worker would
  // cost more than it could save.
  // So is the work of a gas given one thread: a worker beside a thread
  // that only waits for it would gain nothing.
  const unsigned threads = chunks > 1 && threads_ > 1
                               ? static_cast<unsigned>(std::min<std::uint64_t>(threads_, chunks))
                               : 0;
  Workers workers(threads, chunks,
                  [&](std::uint64_t index) { WorkOn(plan, walls, vessels, chunk_at(index)); });

  std::vector<Replayed> all(vessels);
  std::vector<Replayed> replayed;
  replayed.reserve(vessels);
  for (std::size_t w = 0; w < vessels; ++w) {
    all[w] = {walls + w, {walls[w].first_axis, true, true}, sums[w]};
  }
  for (std::uint64_t index = 0; index < chunks; ++index) {
    workers.WaitFor(index);
    const Chunk chunk = chunk_at(index);
    const std::uint64_t lane_length = LaneLength(chunk);
    const std::uint64_t blocks = BlocksPerLane(plan, lane_length);
    for (std::uint64_t lane = 0; lane < kLanes; ++lane) {
      for (std::uint64_t block = 0; block < blocks; ++block) {
        replayed.clear();
        for (std::size_t w = 0; w < vessels; ++w) {
          const BlockSum *const summary =
              chunk.sums + w * chunk.stride + (lane * blocks + block) * 3;
          Replayed again{walls + w, {false, false, false}, sums[w]};
          for (int axis = 0; axis < 3; ++axis) {
            again.axes[axis] =
                all[w].axes[axis] && !AddBlock(sums[w][axis], summary[axis], walls[w].sign[axis]);
          }
          if (again.axes[0] || again.axes[1] || again.axes[2]) {
            replayed.push_back(again);
            ++counts_.replayed;
          } else {
            ++counts_.summed;
          }
        }
        const std::uint64_t from = block * plan.block;
        Replay(plan, chunk.first + lane * lane_length + from,
               std::min(plan.block, lane_length - from), replayed.data(), replayed.size());
      }
    }
    Replay(plan, chunk.first + kLanes * lane_length, chunk.count - kLanes * lane_length, all.data(),
           vessels);
    if (tally != nullptr) tally->Add(chunk.count * vessels);
  }
}

void Gas::Pass(const Vessel *in, std::size_t vessels, Pushed *out, Tally *tally) {
  const double start[3] = {start_.P1, start_.P2, start_.P3};
  std::vector<Walls> walls(vessels);
  std::vector<double> sums(3 * vessels);
  for (std::size_t w = 0; w < vessels; ++w) {
    walls[w] = WallsOf(in[w].a, in[w].b, in[w].c, after_.ri, start);
    for (int axis = 0; axis < 3; ++axis) sums[3 * w + axis] = start[axis];
  }
  auto *const sums_of = reinterpret_cast<double(*)[3]>(sums.data());
  double time = after_.t;
  if (count_ > 0) {
    const auto n = static_cast<std::uint64_t>(count_);
    const TimeLine line(after_.t, start_.dt, n);
    // A gas of one particle has no sums to form but the last particle's:
    // its plan's tables, most of the cost of a study of such gases, would
    // never be read.
    if (Particles() > 0) {
      const std::unique_ptr<const Plan> plan = MakePlan(line);
      Sum(*plan, walls.data(), vessels, sums_of, tally);
    }
    // The last particle keeps its drawn velocity.
    time = line.At(n);
    const double weight = PressureWeight(start_.m, count_);
    const double vj[3] = {last_v_.x, last_v_.y, last_v_.z};
    for (std::size_t w = 0; w < vessels; ++w) {
      const bool axes[3] = {walls[w].first_axis, true, true};
      for (int axis = 0; axis < 3; ++axis) {
        if (axes[axis]) {
          sums_of[w][axis] =
              PressureTerm(PressureNumerator(weight, vj[axis]), time, walls[w].across[axis]) +
              sums_of[w][axis];
        }
      }
    }
  }
  for (std::size_t w = 0; w < vessels; ++w) {
    Pushed &result = out[w];
    result.t = time;
    result.P1 = sums_of[w][0];
    result.P2 = sums_of[w][1];
    result.P3 = sums_of[w][2];
    result.P = TotalPressure(result.P1, result.P2, result.P3);
    result.T = Temperature(result.P, in[w].a, in[w].b, in[w].c, count_);
    result.nn = Strokes(count_, after_.v, in[w].a, in[w].b, in[w].c);
  }
}

void Gas::Push(const Vessel *in, std::size_t vessels, Pushed *out, Tally *tally) {
  counts_ = {};
  if (vessels == 0) return;
  Ensemble();
  // Passes of equal size, as few as the bound allows: each pass costs the
  // shared work once.
  const std::size_t most = VesselsPerPass();
  const std::size_t passes = (vessels + most - 1) / most;
  const std::size_t each = (vessels + passes - 1) / passes;
  for (std::size_t from = 0; from < vessels; from += each) {
    Pass(in + from, std::min(each, vessels - from), out + from, tally);
  }
}

}  // namespace fast
