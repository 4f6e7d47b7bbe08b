#include "fast.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "cpu.h"
#include "geometry.h"

namespace fast {

namespace {

constexpr double kTwo52 = 0x1p52;
constexpr double kTwo53 = 0x1p53;
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// The least binade of normal doubles: a sum below it is added term by
// term, since its unit is no longer 2^(E-52).
constexpr int kLeastExponent = -1022;

double Unit(double magnitude) { return std::ldexp(1.0, std::ilogb(magnitude) - 52); }

// x/u for a power of two u is x * 2^k, k = -log2(u). 2^k itself may be
// beyond the doubles (u = 2^-1074 gives 2^1074), so the factor is taken in
// two halves. Each multiplication only moves the exponent, so the product
// is exact unless it overflows (then it is infinite and fails every test)
// or falls below the normal range, where it rounds to 0 as x/u does.
struct Scale {
  double high;  // sign * 2^(k/2), the sign of the terms wanted
  double low;   // 2^(k - k/2)
};

Scale ScaleFor(double unit, double sign) {
  if (!(unit > 0)) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    return {nan, nan};
  }
  const int k = -std::ilogb(unit);
  return {sign * std::ldexp(1.0, k / 2), std::ldexp(1.0, k - k / 2)};
}

std::uint64_t Bits(double x) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &x, sizeof bits);
  return bits;
}

// The unit direction of d, as the collision pass computes it.
Vektor Direction(const Vektor &d) {
  const double distance = Length(d);
  return {d.x / distance, d.y / distance, d.z / distance};
}

// Positions take 5 values per axis: a position is one of 125 slots, and a
// particle on the last particle's position takes slot 125, where it
// borrows a direction. Before `differs` that is r1[differs] - p, after it
// p - r1[differs]: one the other's negative, exactly, and the exchange uses
// e only in products e * (v * e), which a change of sign leaves alone. So
// one slot serves both.
constexpr int kPositions = 125;
constexpr int kBorrowed = 125;
constexpr int kSlots = 126;
constexpr int kSpeeds = 10;  // velocity values per axis

// One particle's draw, reduced as RVK reduces it: the velocity's remainders
// mod 10 (its values less 1, 1, 2) and the position's slot.
struct Draws {
  int speed[3];
  int position;
};

Draws Reduce(Stream &stream) {
  Draws drawn{};
  for (int &speed : drawn.speed) speed = stream.Next() % 10;
  const int x = stream.Next() % 5;
  const int y = stream.Next() % 5;
  const int z = stream.Next() % 5;
  drawn.position = x + 5 * y + 25 * z;
  return drawn;
}

Vektor Velocity(const Draws &drawn) {
  return {drawn.speed[0] + 1.0, drawn.speed[1] + 1.0, drawn.speed[2] + 2.0};
}

// The position of a slot: its digits in base 5 are the remainders.
Vektor Position(int slot) {
  const int x = slot % 5;
  const int y = slot / 5 % 5;
  const int z = slot / 25;
  return {x + 1.0, y + 1.0, z + 2.0};
}

}  // namespace

TimeLine::TimeLine(double start, double dt, std::uint64_t additions) {
  if (!(std::isfinite(start) && start >= 0 && std::isfinite(dt) && dt > 0)) {
    valid_ = false;
    return;
  }
  pieces_.push_back({0, 1, start, 0});
  double time = start;
  std::uint64_t done = 0;
  while (done < additions) {
    if (pieces_.size() >= kMostPieces) {
      valid_ = false;
      return;
    }
    const std::uint64_t left = additions - done;
    std::uint64_t run = 0;
    double step = 0;
    if (time >= DBL_MIN) {
      const double unit = Unit(time);
      // Both quotients are exact: dividing by a power of two only moves
      // the exponent, and time/unit is an integer from 2^52 to 2^53.
      const double integer = time / unit;
      const double q = dt / unit;
      const double whole = std::floor(q);
      if (q < kTwo52 && q - whole != 0.5) {
        const auto steps = static_cast<std::uint64_t>(q - whole < 0.5 ? whole : whole + 1);
        const auto room =
            static_cast<std::uint64_t>(kTwo53) - 1 - static_cast<std::uint64_t>(integer);
        run = steps == 0 ? left : std::min(left, room / steps);
        step = static_cast<double>(steps) * unit;
      }
    }
    if (run == 0) {
      time = time + dt;
      ++done;
      pieces_.push_back({done, 1, time, 0});
      continue;
    }
    pieces_.push_back({done + 1, run, time + step, step});
    time = time + static_cast<double>(run) * step;
    done += run;
  }
}

const TimeLine::Piece &TimeLine::PieceAt(std::uint64_t s) const {
  const auto after = std::upper_bound(pieces_.begin(), pieces_.end(), s,
                                      [](std::uint64_t s, const Piece &p) { return s < p.first; });
  return *(after - 1);
}

double TimeLine::At(std::uint64_t s) const {
  const Piece &piece = PieceAt(s);
  return piece.start + static_cast<double>(s - piece.first) * piece.step;
}

BlockSum Summarize(const double *terms, std::size_t count, double unit, double sign) {
  BlockSum block;
  block.unit = unit;
  block.first = count > 0 ? terms[0] : 0;
  block.exact = true;
  block.uniform = true;
  const Scale scale = ScaleFor(unit, sign);
  for (std::size_t i = 0; i < count; ++i) {
    const double y = terms[i] * scale.high * scale.low;
    if (y >= 0 && y < kTwo52) {
      // 2^52 + y lies where doubles are the integers: the addition rounds
      // y to the nearest one, ties to even, and the subtraction is exact.
      const double rounded = (y + kTwo52) - kTwo52;
      const double rest = y - rounded;
      if (rest == 0.5 || rest == -0.5) block.exact = false;
      block.units += rounded;
    } else {
      block.exact = false;
    }
    if (Bits(terms[i]) != Bits(block.first)) block.uniform = false;
    if (std::isnan(terms[i]) || terms[i] * sign == -kInfinity) block.spoils = true;
  }
  return block;
}

// Why the block's integer is the sum's: with |S| = I*u in its binade and
// every |x|/u rounding to r without a tie, S + x (x of S's sign) is
// sign*(I + r)*u as long as I + r < 2^53, since the exact sum lies within
// u/2 of it and below 2^(E+1). The terms are non-negative multiples of u
// once rounded, so the partial sums only grow: if the last stays below
// 2^53, all do. A sum of doubles that are integers is exact below 2^53 and
// at least 2^53 when the true sum is, so the one comparison decides.
bool AddBlock(double &sum, const BlockSum &block, double sign) {
  // x + x + ... gives x + S for an infinity or a zero x, whatever S that
  // is not a NaN: the first addition settles what the others keep.
  if (block.uniform && (block.first == 0 || std::isinf(block.first)) && !std::isnan(sum)) {
    sum = block.first + sum;
    return true;
  }
  // inf + x is inf for every x but a NaN and -inf: once a sum of terms of
  // one sign overflows, it stays where it is.
  if (sum * sign == kInfinity && !block.spoils) return true;
  if (!block.exact) return false;
  const double magnitude = sign * sum;
  if (!(magnitude > 0 && magnitude <= DBL_MAX) || std::ilogb(magnitude) < kLeastExponent) {
    return false;
  }
  const double unit = Unit(magnitude);
  if (unit != block.unit) return false;
  const double integer = magnitude / unit + block.units;
  if (!(integer < kTwo53)) return false;
  sum = sign * (integer * unit);
  return true;
}

// Everything the pressure sums need, fixed before the workers start.
struct Evaluation::Plan {
  Generator generator;
  int position = 0;    // the last particle's slot
  bool first = false;  // whether the first-axis term counts
  double across[3]{};  // wall areas b*c, a*c, a*b
  double sign[3]{};    // the sign every term of an axis has
  double start[3]{};   // P1, P2, P3 as Push finds them
  double mean[3]{};    // mean magnitude of weight * v2, per axis, for the prediction
  double time0 = 0;    // t as Push finds it
  double dt = 0;
  const TimeLine *line = nullptr;
  // weight * v2 per axis, by slot and speed: the numerator of every term.
  double table[3][kSlots * kSpeeds]{};
  std::uint64_t block = 0;
  bool generic = false;  // the generator's code for any x86-64 too

  // The unit of the binade that the sum of an axis is expected to be in
  // before particle i: the terms are about mean / (t * area), and t grows
  // by dt per particle, so the sum is about mean / area times the integral
  // of 1/t. A wrong guess only costs the block a term-by-term addition.
  [[nodiscard]] double Predict(int axis, std::uint64_t i) const {
    const double integral =
        std::log((time0 + (static_cast<double>(i) + 0.5) * dt) / (time0 + 0.5 * dt)) / dt;
    const double sum = std::fabs(start[axis]) + mean[axis] / std::fabs(across[axis]) * integral;
    if (!(sum <= DBL_MAX) || !(sum > 0) || std::ilogb(sum) < kLeastExponent) {
      return std::numeric_limits<double>::quiet_NaN();
    }
    return Unit(sum);
  }

  [[nodiscard]] int Slot(const Draws &drawn) const {
    return drawn.position == position ? kBorrowed : drawn.position;
  }

  [[nodiscard]] double Term(int axis, int slot, int speed, double time) const {
    return table[axis][slot * kSpeeds + speed] / time / across[axis];
  }
};

namespace {

using Plan = Evaluation::Plan;

// The particles of one chunk of work and where its summaries go.
struct Chunk {
  std::uint64_t first;
  std::uint64_t count;
  BlockSum *sums;  // [lane * pieces + piece][axis]
};

// A chunk is worked on in eight lanes, each a stretch of consecutive
// particles, so that vector code handles eight particles at once; each
// lane's stretch is cut into blocks. Particles of a batch per lane
// between two refills of the draws:
constexpr std::size_t kBatch = 32;

std::uint64_t LaneLength(const Chunk &chunk) { return chunk.count / 8; }

std::uint64_t BlocksPerLane(const Plan &plan, std::uint64_t lane) {
  return (lane + plan.block - 1) / plan.block;
}

// Vectors of the compiler's own extension, which every target supports:
// plain SSE2 code for them by default, AVX2 code where a function asks.
using V8i = std::int32_t __attribute__((vector_size(32)));
using V4i = std::int32_t __attribute__((vector_size(16)));
using V4d = double __attribute__((vector_size(32)));
using V4l = std::int64_t __attribute__((vector_size(32)));

// The times of `count` particles from particle first[lane] of every lane:
// times[j * 8 + lane]. Particle i is moved at the time after i + 1
// additions.
inline __attribute__((always_inline)) void FillTimes(const Plan &plan,
                                                     const std::uint64_t (&first)[8],
                                                     std::size_t count, double *times) {
  for (int lane = 0; lane < 8; ++lane) {
    const std::uint64_t s = first[lane] + 1;
    const TimeLine::Piece &piece = plan.line->PieceAt(s);
    if (s + count <= piece.first + piece.count) {
      for (std::size_t j = 0; j < count; ++j) {
        times[j * 8 + lane] = piece.start + static_cast<double>(s + j - piece.first) * piece.step;
      }
    } else {
      for (std::size_t j = 0; j < count; ++j) times[j * 8 + lane] = plan.line->At(s + j);
    }
  }
}

// The remainders of eight draws mod `divisor` (10 or 5). The draws are
// below 2^31; `reciprocal` is the double nearest 1/divisor, which lies
// above it, so o * reciprocal rounds to at least o/divisor and, its error
// far below 1/divisor, truncates to the quotient exactly.
inline __attribute__((always_inline)) void Remainder(const V8i &draws, int divisor,
                                                     double reciprocal, V8i &remainder) {
  const V4i low = {draws[0], draws[1], draws[2], draws[3]};
  const V4i high = {draws[4], draws[5], draws[6], draws[7]};
  const V4i q_low = __builtin_convertvector(__builtin_convertvector(low, V4d) * reciprocal, V4i);
  const V4i q_high = __builtin_convertvector(__builtin_convertvector(high, V4d) * reciprocal, V4i);
  const V8i quotient = {q_low[0],  q_low[1],  q_low[2],  q_low[3],
                        q_high[0], q_high[1], q_high[2], q_high[3]};
  remainder = draws - quotient * divisor;
}

// Reduces a batch of draws to table entries: entries[axis][j * 8 + lane]
// is the slot times 10 plus the speed of particle j of the lane.
inline __attribute__((always_inline)) void Decode(const Plan &plan, const std::uint32_t *draws,
                                                  std::size_t count,
                                                  std::int32_t (*entries)[kBatch * 8]) {
  const V8i position = V8i{} + plan.position;
  for (std::size_t j = 0; j < count; ++j) {
    V8i drawn[6];
    for (int d = 0; d < 6; ++d) std::memcpy(&drawn[d], draws + (6 * j + d) * 8, sizeof(V8i));
    V8i speed[3];
    V8i coordinate[3];
    for (int d = 0; d < 3; ++d) Remainder(drawn[d], 10, 0.1, speed[d]);
    for (int d = 0; d < 3; ++d) Remainder(drawn[3 + d], 5, 0.2, coordinate[d]);
    const V8i slot_of = coordinate[0] + coordinate[1] * 5 + coordinate[2] * 25;
    const V8i on_last = slot_of == position;  // -1 where true
    const V8i slot = ((slot_of & ~on_last) | (kBorrowed & on_last)) * kSpeeds;
    for (int axis = 0; axis < 3; ++axis) {
      const V8i entry = slot + speed[axis];
      std::memcpy(entries[axis] + j * 8, &entry, sizeof entry);
    }
  }
}

// The running summary of one axis for the eight lanes' current blocks, in
// two halves of four lanes.
struct Running {
  V4d unit[2];
  V4d high[2];  // the two halves of sign / unit, see Scale
  V4d low[2];
  V4d units[2];
  V4d first[2];
  V4l bad[2];     // all ones in a lane once a term breaks the shortcut
  V4l differ[2];  // bits in which some term differs from the first
  V4l spoils[2];  // all ones in a lane once a term is a NaN or the other infinity
};

// Adds a batch of terms of one axis to its running summary: the vector
// form of Summarize.
inline __attribute__((always_inline)) void Accumulate(const Plan &plan, int axis,
                                                      const std::int32_t *entries,
                                                      const double *times, std::size_t count,
                                                      bool starts_block, Running &run) {
  const double *const table = plan.table[axis];
  const double across = plan.across[axis];
  for (std::size_t half = 0; half < 2; ++half) {
    V4d units = run.units[half];
    V4l bad = run.bad[half];
    V4l differ = run.differ[half];
    V4l spoils = run.spoils[half];
    const double against = -plan.sign[axis] * kInfinity;
    const V4d high = run.high[half];
    const V4d low = run.low[half];
    for (std::size_t j = 0; j < count; ++j) {
      const std::int32_t *const entry = entries + j * 8 + 4 * half;
      const V4d numerator = {table[entry[0]], table[entry[1]], table[entry[2]], table[entry[3]]};
      V4d time;
      std::memcpy(&time, times + j * 8 + 4 * half, sizeof time);
      const V4d x = numerator / time / across;
      if (starts_block && j == 0) run.first[half] = x;
      const V4d y = x * high * low;
      const V4l fits = (y >= 0.0) & (y < kTwo52);
      const V4d rounded = (y + kTwo52) - kTwo52;
      const V4d rest = y - rounded;
      bad |= ~fits | (rest == 0.5) | (rest == -0.5);
      units += rounded;
      V4l bits;
      std::memcpy(&bits, &x, sizeof bits);
      V4l first_bits;
      std::memcpy(&first_bits, &run.first[half], sizeof first_bits);
      differ |= bits ^ first_bits;
      // x != x holds for a NaN alone.
      spoils |= (x != x) | (x == against);  // NOLINT(misc-redundant-expression)
    }
    run.units[half] = units;
    run.bad[half] = bad;
    run.differ[half] = differ;
    run.spoils[half] = spoils;
  }
}

// Works out every block of a chunk. kFirst: the first-axis sum counts.
template <bool kFirst>
inline __attribute__((always_inline)) void ChunkBody(const Plan &plan, const Chunk &chunk) {
  constexpr int kFrom = kFirst ? 0 : 1;
  const std::uint64_t lane_length = LaneLength(chunk);
  if (lane_length == 0) return;
  std::uint64_t starts[8];
  for (int lane = 0; lane < 8; ++lane) starts[lane] = 6 * (chunk.first + lane * lane_length);
  Lanes lanes(plan.generator, starts, plan.generic ? LanesPath::kGeneric : LanesPath::kAuto);
  alignas(32) std::uint32_t draws[6 * kBatch * 8];
  alignas(32) double times[kBatch * 8];
  alignas(32) std::int32_t entries[3][kBatch * 8];
  const std::uint64_t pieces = BlocksPerLane(plan, lane_length);

  for (std::uint64_t piece = 0; piece < pieces; ++piece) {
    const std::uint64_t from = piece * plan.block;
    const std::uint64_t count = std::min(plan.block, lane_length - from);
    std::uint64_t first[8];
    Running running[3]{};
    for (int lane = 0; lane < 8; ++lane) {
      first[lane] = chunk.first + lane * lane_length + from;
      for (int axis = kFrom; axis < 3; ++axis) {
        const double unit = plan.Predict(axis, first[lane]);
        const Scale scale = ScaleFor(unit, plan.sign[axis]);
        running[axis].unit[lane / 4][lane % 4] = unit;
        running[axis].high[lane / 4][lane % 4] = scale.high;
        running[axis].low[lane / 4][lane % 4] = scale.low;
      }
    }
    for (std::uint64_t done = 0; done < count; done += kBatch) {
      const std::size_t batch = std::min<std::uint64_t>(kBatch, count - done);
      lanes.Next(draws, 6 * batch);
      FillTimes(plan, first, batch, times);
      Decode(plan, draws, batch, entries);
      for (int axis = kFrom; axis < 3; ++axis) {
        Accumulate(plan, axis, entries[axis], times, batch, done == 0, running[axis]);
      }
      for (std::uint64_t &particle : first) particle += batch;
    }
    for (int lane = 0; lane < 8; ++lane) {
      BlockSum *const out = chunk.sums + (lane * pieces + piece) * 3;
      const int half = lane / 4;
      const int at = lane % 4;
      for (int axis = kFrom; axis < 3; ++axis) {
        const Running &run = running[axis];
        out[axis] = {run.units[half][at],    run.unit[half][at],        run.first[half][at],
                     run.bad[half][at] == 0, run.differ[half][at] == 0, run.spoils[half][at] != 0};
      }
    }
  }
}

// The same code twice: for any x86-64, and for processors with AVX2, whose
// 256-bit registers hold four doubles. IEEE arithmetic gives the same bits
// either way; only the speed differs.
inline __attribute__((always_inline)) void ChunkEither(const Plan &plan, const Chunk &chunk) {
  if (plan.first) {
    ChunkBody<true>(plan, chunk);
  } else {
    ChunkBody<false>(plan, chunk);
  }
}

void ChunkGeneric(const Plan &plan, const Chunk &chunk) { ChunkEither(plan, chunk); }

// Not on Windows, whose x64 calling convention keeps the stack aligned to
// 16 bytes only: GCC spills 32-byte registers there with aligned moves
// that may fault. The generic code gives the same bits.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(_WIN32)
__attribute__((target("avx2"))) void ChunkAvx2(const Plan &plan, const Chunk &chunk) {
  ChunkEither(plan, chunk);
}
#else
void ChunkAvx2(const Plan &plan, const Chunk &chunk) { ChunkGeneric(plan, chunk); }
#endif

// Adds the terms of particles [first, first + count) to the sums of the
// axes in `axes` one by one, in order, exactly as Push does.
void Replay(const Plan &plan, std::uint64_t first, std::uint64_t count, const bool (&axes)[3],
            double (&sums)[3]) {
  Stream stream(plan.generator, 6 * first);
  for (std::uint64_t i = first; i < first + count; ++i) {
    const Draws drawn = Reduce(stream);
    const int slot = plan.Slot(drawn);
    const double time = plan.line->At(i + 1);
    for (int axis = 0; axis < 3; ++axis) {
      if (axes[axis]) sums[axis] = plan.Term(axis, slot, drawn.speed[axis], time) + sums[axis];
    }
  }
}

}  // namespace

Evaluation::Evaluation(Generator generator, unsigned threads)
    : generator_(generator), threads_(threads) {}

void Evaluation::Layout(std::uint64_t block, std::uint64_t chunk) {
  block_ = std::max<std::uint64_t>(block, 1);
  chunk_ = std::max<std::uint64_t>(chunk / 8 * 8, 8);
}

std::uint64_t Evaluation::Particles() {
  return static_cast<std::uint64_t>(std::max(buffer, 1)) - 1;
}

std::uint64_t Evaluation::Chunks() const { return (Particles() + chunk_ - 1) / chunk_; }

std::uint64_t Evaluation::SummariesPerChunk() const {
  return 8 * ((chunk_ / 8 + block_ - 1) / block_) * 3;
}

std::uint64_t Evaluation::MemoryNeeded() const {
  // A worker's stack and what the system keeps for a thread: far less than
  // this, but it is the part that grows with the cores, not the count.
  constexpr std::uint64_t kPerThread = std::uint64_t{256} << 10;
  return Chunks() * (SummariesPerChunk() * sizeof(BlockSum) + sizeof(std::atomic<bool>)) +
         sizeof(Plan) + threads_ * kPerThread;
}

bool Evaluation::Possible() const {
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
  Stream at_last(generator_, 6 * last);
  const Draws drawn_last = Reduce(at_last);
  last_v_ = Velocity(drawn_last);
  last_r_ = Position(drawn_last.position);

  // The last particle whose position differs from the last one's: almost
  // always the one before it, but a run of particles on one spot can be
  // long, so windows twice as long each time look further back.
  std::int64_t differs = -1;
  Vektor differs_r{0, 0, 0};
  for (std::uint64_t end = last, width = 1; end > 0 && differs < 0; width *= 2) {
    const std::uint64_t begin = end > width ? end - width : 0;
    Stream stream(generator_, 6 * begin);
    for (std::uint64_t i = begin; i < end; ++i) {
      const Draws drawn = Reduce(stream);
      if (drawn.position != drawn_last.position) {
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
    N.e = {d.x / dlr, d.y / dlr, d.z / dlr};
    borrowed_ = Direction(Difference(differs_r, last_r_));
  } else {
    borrowed_ = N.e;
  }
  v = Length(last_v_);

  // The free flight: only the last particle's length and the time remain.
  const TimeLine line(t, dt, last + 1);
  const double time = line.At(last + 1);
  ri = Length({last_v_.x * time, last_v_.y * time, last_v_.z * time});
  t = time;
}

void Evaluation::Push() {
  counts_ = {};
  if (buffer <= 0) {
    P = (P1 + P2) + P3;
    return;
  }
  const auto n = static_cast<std::uint64_t>(buffer);
  const TimeLine line(t, dt, n);
  auto plan = std::make_unique<Plan>();
  plan->generator = generator_;
  plan->position = static_cast<int>((last_r_.x - 1) + 5 * (last_r_.y - 1) + 25 * (last_r_.z - 2));
  plan->first = a * 0.01 > ri && b * 0.01 > ri && c * 0.01 > ri;
  plan->across[0] = b * c;
  plan->across[1] = a * c;
  plan->across[2] = a * b;
  plan->start[0] = P1;
  plan->start[1] = P2;
  plan->start[2] = P3;
  plan->time0 = t;
  plan->dt = dt;
  plan->line = &line;
  plan->block = block_;
  plan->generic = generic_;

  // The table, with the collision pass's own expressions for v2 and Push's
  // for the numerator.
  const double weight = 2 * m * buffer;
  const double speeds0[3] = {1, 1, 2};
  const double vj[3] = {last_v_.x, last_v_.y, last_v_.z};
  for (int slot = 0; slot < kSlots; ++slot) {
    Vektor e = borrowed_;
    if (slot < kPositions) {
      const Vektor d = Difference(last_r_, Position(slot));
      // The last position itself has no direction; its entries are never
      // read, since particles there take the borrowed slot.
      if (!IsZero(d)) e = Direction(d);
    }
    const double direction[3] = {e.x, e.y, e.z};
    for (int speed = 0; speed < kSpeeds; ++speed) {
      for (int axis = 0; axis < 3; ++axis) {
        const double vi = speed + speeds0[axis];
        const double ei = direction[axis];
        const double exchanged_i = vi * ei;
        const double exchanged_j = vj[axis] * ei;
        const double kept = vi - ei * exchanged_i;
        const double v2 = kept + ei * exchanged_j;
        plan->table[axis][slot * kSpeeds + speed] = weight * v2;
      }
    }
  }
  for (int axis = 0; axis < 3; ++axis) {
    double total = 0;
    for (int slot = 0; slot < kPositions; ++slot) {
      const int used = slot == plan->position ? kBorrowed : slot;
      for (int speed = 0; speed < kSpeeds; ++speed) {
        total += std::fabs(plan->table[axis][used * kSpeeds + speed]);
      }
    }
    plan->mean[axis] = total / (kPositions * kSpeeds);
    // weight * v2 is positive: the wall area gives each axis its sign.
    plan->sign[axis] = std::signbit(plan->across[axis]) ? -1.0 : 1.0;
  }

  double sums[3] = {P1, P2, P3};
  const bool axes[3] = {plan->first, true, true};
  const std::uint64_t particles = Particles();
  const std::uint64_t chunks = Chunks();
  const std::uint64_t per_chunk = SummariesPerChunk();
  std::vector<BlockSum> summaries(chunks * per_chunk);
  auto chunk_at = [&](std::uint64_t index) {
    const std::uint64_t first = index * chunk_;
    return Chunk{first, std::min(chunk_, particles - first), summaries.data() + index * per_chunk};
  };

  // Workers take chunks in order and mark each done; this thread adds them
  // up in order as they come in.
  std::unique_ptr<std::atomic<bool>[]> done(new std::atomic<bool>[chunks]);
  for (std::uint64_t i = 0; i < chunks; ++i) done[i] = false;
  std::atomic<std::uint64_t> next{0};
  std::mutex mutex;
  std::condition_variable finished;
  const bool avx2 = !generic_ && HasAvx2();
  auto work = [&] {
    for (std::uint64_t index = next++; index < chunks; index = next++) {
      const Chunk chunk = chunk_at(index);
      if (avx2) {
        ChunkAvx2(*plan, chunk);
      } else {
        ChunkGeneric(*plan, chunk);
      }
      {
        const std::lock_guard<std::mutex> lock(mutex);
        done[index] = true;
      }
      finished.notify_one();
    }
  };
  std::vector<std::thread> workers;
  try {
    for (unsigned i = 0; i < threads_; ++i) workers.emplace_back(work);
  } catch (const std::system_error &) {
    // Fewer threads than asked for still finish the work.
  }
  if (workers.empty()) work();
  // However this thread leaves the adding up (the progress display may
  // fail to get memory), the workers stop after their chunk and are joined.
  struct Joiner {
    std::vector<std::thread> &workers;
    std::atomic<std::uint64_t> &next;
    std::uint64_t chunks;
    ~Joiner() {
      next = chunks;
      for (std::thread &worker : workers) worker.join();
    }
  } joiner{workers, next, chunks};

  for (std::uint64_t index = 0; index < chunks; ++index) {
    {
      std::unique_lock<std::mutex> lock(mutex);
      finished.wait(lock, [&] { return done[index].load(); });
    }
    const Chunk chunk = chunk_at(index);
    const std::uint64_t lane_length = LaneLength(chunk);
    const std::uint64_t pieces = BlocksPerLane(*plan, lane_length);
    for (std::uint64_t lane = 0; lane < 8; ++lane) {
      for (std::uint64_t piece = 0; piece < pieces; ++piece) {
        const BlockSum *const block = chunk.sums + (lane * pieces + piece) * 3;
        bool replay[3] = {false, false, false};
        for (int axis = 0; axis < 3; ++axis) {
          replay[axis] = axes[axis] && !AddBlock(sums[axis], block[axis], plan->sign[axis]);
        }
        if (replay[0] || replay[1] || replay[2]) {
          const std::uint64_t from = piece * plan->block;
          Replay(*plan, chunk.first + lane * lane_length + from,
                 std::min(plan->block, lane_length - from), replay, sums);
          ++counts_.replayed;
        } else {
          ++counts_.summed;
        }
      }
    }
    // What the eight lanes leave of a chunk whose length is not a multiple
    // of 8: fewer than 8 particles at its end.
    Replay(*plan, chunk.first + 8 * lane_length, chunk.count - 8 * lane_length, axes, sums);
    if (Progress != nullptr)
      Progress("Computing", static_cast<std::int32_t>(chunk.first + chunk.count));
  }
  // The last particle keeps its drawn velocity.
  const double time = line.At(n);
  for (int axis = 0; axis < 3; ++axis) {
    if (axes[axis]) sums[axis] = (weight * vj[axis]) / time / plan->across[axis] + sums[axis];
  }
  t = time;
  P1 = sums[0];
  P2 = sums[1];
  P3 = sums[2];
  P = (P1 + P2) + P3;
}

}  // namespace fast
