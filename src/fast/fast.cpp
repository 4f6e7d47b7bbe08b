#include "fast/fast.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "fast/blocksum.h"
#include "fast/kernel.h"
#include "platform/cpu_features.h"
#include "rules/geometry.h"
#include "rules/progress.h"
#include "rules/rules.h"

namespace fast {

namespace {

// Worker threads that work out chunks 0, 1, 2, ... in order of taking, and
// the thread that made them waiting for each chunk in turn.
class Workers {
 public:
  // Starts up to `threads` workers running work(index) for every index
  // below `chunks`; where not one thread can be had, does all the work on
  // this thread before returning.
  template <class Work>
  Workers(unsigned threads, std::uint64_t chunks, Work work)
      : done_(new std::atomic<bool>[chunks]), chunks_(chunks) {
    for (std::uint64_t i = 0; i < chunks; ++i) done_[i] = false;
    auto run = [this, work] {
      for (std::uint64_t index = next_++; index < chunks_; index = next_++) {
        work(index);
        {
          const std::lock_guard<std::mutex> lock(mutex_);
          done_[index] = true;
        }
        finished_.notify_one();
      }
    };
    try {
      for (unsigned i = 0; i < threads; ++i) threads_.emplace_back(run);
    } catch (const std::system_error &) {
      // Fewer threads than asked for still finish the work.
    }
    if (threads_.empty()) run();
  }

  // However the waiting thread leaves (the progress display may fail to
  // get memory), the workers stop after their chunk and are joined.
  ~Workers() {
    next_ = chunks_;
    for (std::thread &thread : threads_) thread.join();
  }

  Workers(const Workers &) = delete;
  Workers &operator=(const Workers &) = delete;

  // Returns once chunk `index` is worked out.
  void WaitFor(std::uint64_t index) {
    std::unique_lock<std::mutex> lock(mutex_);
    finished_.wait(lock, [&] { return done_[index].load(); });
  }

 private:
  std::unique_ptr<std::atomic<bool>[]> done_;
  std::uint64_t chunks_;
  std::atomic<std::uint64_t> next_{0};
  std::mutex mutex_;
  std::condition_variable finished_;
  std::vector<std::thread> threads_;
};

}  // namespace

Evaluation::Evaluation(Generator generator, unsigned threads, std::uint32_t seed)
    : generator_(generator), threads_(threads), seed_(seed) {}

void Evaluation::SetSizes(std::uint64_t block, std::uint64_t chunk) {
  block_ = std::max<std::uint64_t>(block, 1);
  chunk_ = std::max<std::uint64_t>(chunk / kLanes * kLanes, kLanes);
}

bool Evaluation::Avx2() const { return !generic_ && Avx2Kernel() && HasAvx2(); }

std::uint64_t Evaluation::Particles() {
  return static_cast<std::uint64_t>(std::max(buffer, 1)) - 1;
}

std::uint64_t Evaluation::Chunks() const { return (Particles() + chunk_ - 1) / chunk_; }

std::uint64_t Evaluation::SummariesPerChunk() const {
  return kLanes * ((chunk_ / kLanes + block_ - 1) / block_) * 3;
}

std::uint64_t Evaluation::MemoryNeeded() const {
  // A worker's stack and what the system keeps for a thread: far less than
  // this, but it is the part that grows with the cores, not the count.
  constexpr std::uint64_t kPerThread = std::uint64_t{256} << 10;
  return Chunks() * (SummariesPerChunk() * sizeof(BlockSum) + sizeof(std::atomic<bool>)) +
         sizeof(Plan) + threads_ * kPerThread;
}

bool Evaluation::CanVouch() const {
  const auto n = static_cast<std::uint64_t>(std::max(buffer, 0));
  return TimeLine(t, dt, 2 * n).Valid();
}

// After the collision pass, particle k < last holds what the pair
// (k, last) wrote with the e in force there (see VNK): the direction of
// p - r1[k] when r1[k] is not the last position p; on p, the direction of
// r1[differs] - p before `differs`, and after it the e of the row
// `differs`, p - r1[differs], or the e the pass started from when no
// particle differs. Only the last particle, `differs` and the particle
// before the last are needed here; the rest is the table of Push.
void Evaluation::Ensemble(Perfektgas &N) {
  if (buffer <= 0) return;
  const auto last = static_cast<std::uint64_t>(buffer) - 1;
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
      if (i == last - 1) N.dr = Difference(last_r_, Position(drawn.position));
    }
    end = begin;
  }
  if (differs >= 0) {
    const Vektor d = Difference(last_r_, differs_r);
    dlr = Length(d);
    N.e = Direction(d, dlr);
    borrowed_ = Direction(Difference(differs_r, last_r_));
  } else {
    borrowed_ = N.e;
  }
  v = Length(last_v_);

  // The free flight: only the last particle's length and the time remain.
  const TimeLine line(t, dt, last + 1);
  const double time = line.At(last + 1);
  ri = Length(Flown(last_v_, time));
  t = time;
}

std::unique_ptr<Plan> Evaluation::MakePlan(const TimeLine &line) const {
  auto plan = std::make_unique<Plan>();
  plan->generator = generator_;
  plan->seed = seed_;
  plan->position = last_slot_;
  plan->first_axis = WithinWallGuard(a, b, c, ri);
  WallAreas(a, b, c, plan->across);
  for (int axis = 0; axis < 3; ++axis) plan->reciprocal[axis] = 1.0 / plan->across[axis];
  plan->start[0] = P1;
  plan->start[1] = P2;
  plan->start[2] = P3;
  plan->time0 = t;
  plan->dt = dt;
  plan->line = &line;
  plan->block = block_;
  plan->generic = generic_;
  plan->MakeTables(last_r_, last_v_, borrowed_, PressureWeight(m, buffer));
  return plan;
}

// The chunks' blocks are added in the order of the particles: lane by
// lane, each lane's blocks in turn, then the chunk's last few particles.
// A block whose summary cannot be added (see AddBlock) is replayed.
void Evaluation::Sum(const Plan &plan, double (&sums)[3]) {
  const bool axes[3] = {plan.first_axis, true, true};
  const std::uint64_t particles = Particles();
  const std::uint64_t chunks = Chunks();
  const std::uint64_t per_chunk = SummariesPerChunk();
  std::vector<BlockSum> summaries(chunks * per_chunk);
  auto chunk_at = [&](std::uint64_t index) {
    const std::uint64_t first = index * chunk_;
    return Chunk{first, std::min(chunk_, particles - first), summaries.data() + index * per_chunk};
  };
  const bool avx2 = Avx2();
  Workers workers(threads_, chunks,
                  [&](std::uint64_t index) { WorkOn(plan, chunk_at(index), avx2); });

  for (std::uint64_t index = 0; index < chunks; ++index) {
    workers.WaitFor(index);
    const Chunk chunk = chunk_at(index);
    const std::uint64_t lane_length = LaneLength(chunk);
    const std::uint64_t blocks = BlocksPerLane(plan, lane_length);
    for (std::uint64_t lane = 0; lane < kLanes; ++lane) {
      for (std::uint64_t block = 0; block < blocks; ++block) {
        const BlockSum *const summary = chunk.sums + (lane * blocks + block) * 3;
        bool replay[3] = {false, false, false};
        for (int axis = 0; axis < 3; ++axis) {
          replay[axis] = axes[axis] && !AddBlock(sums[axis], summary[axis], plan.sign[axis]);
        }
        if (replay[0] || replay[1] || replay[2]) {
          const std::uint64_t from = block * plan.block;
          Replay(plan, chunk.first + lane * lane_length + from,
                 std::min(plan.block, lane_length - from), replay, sums);
          ++counts_.replayed;
        } else {
          ++counts_.summed;
        }
      }
    }
    Replay(plan, chunk.first + kLanes * lane_length, chunk.count - kLanes * lane_length, axes,
           sums);
    if (Progress != nullptr)
      Progress("Computing", static_cast<std::int32_t>(chunk.first + chunk.count));
  }
}

void Evaluation::Push() {
  counts_ = {};
  if (buffer <= 0) {
    P = TotalPressure(P1, P2, P3);
    return;
  }
  const auto n = static_cast<std::uint64_t>(buffer);
  const TimeLine line(t, dt, n);
  const std::unique_ptr<const Plan> plan = MakePlan(line);
  double sums[3] = {P1, P2, P3};
  Sum(*plan, sums);
  // The last particle keeps its drawn velocity.
  const double time = line.At(n);
  const double weight = PressureWeight(m, buffer);
  const double vj[3] = {last_v_.x, last_v_.y, last_v_.z};
  const bool axes[3] = {plan->first_axis, true, true};
  for (int axis = 0; axis < 3; ++axis) {
    if (axes[axis]) {
      sums[axis] =
          PressureTerm(PressureNumerator(weight, vj[axis]), time, plan->across[axis]) + sums[axis];
    }
  }
  t = time;
  P1 = sums[0];
  P2 = sums[1];
  P3 = sums[2];
  P = TotalPressure(P1, P2, P3);
}

}  // namespace fast
