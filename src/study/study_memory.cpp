#include "study/study_memory.h"

#include <algorithm>
#include <string>
#include <vector>

#include "engine/failure.h"
#include "engine/memory_check.h"
#include "picture/plot.h"

namespace {

// Runs handed to the engine in one call, as the study runs them.
constexpr std::uint64_t kRunsPerCall = 1024;

// Bytes of a vessel's three extents, and of a row's report while it waits
// for its turn (two doubles and the strokes, aligned).
constexpr std::uint64_t kVesselBytes = 3 * sizeof(double);
constexpr std::uint64_t kRowBytes = 24;
// With the state, a waiting row's wall sums, and a seed's gas's four
// doubles (see PieceRows).
constexpr std::uint64_t kRowStateBytes = 3 * sizeof(double);
constexpr std::uint64_t kGasStateBytes = 4 * sizeof(double);

// Bytes the allocator takes for a block of `bytes`: its header, rounded
// up to its 16 bytes of alignment.
constexpr std::uint64_t Block(std::uint64_t bytes) { return (bytes + 8 + 15) / 16 * 16; }

// What every study holds besides its own figures: the rows' text, the
// messages, the allocator's unused ends of its heap. Measured at some
// hundred KiB; twice as much, to be sure.
constexpr std::uint64_t kSlack = std::uint64_t{1} << 20;

// Bytes of a node of the map from a curve's value to its curve.
constexpr std::uint64_t kCurveNodeBytes = 64;

}  // namespace

PlotSize PictureSize(const StudyShape &shape) {
  std::vector<std::uint64_t> varied;
  for (const std::uint64_t values : {shape.counts, shape.a, shape.b, shape.c}) {
    if (values > 1) varied.push_back(values);
  }
  varied.resize(std::max<std::size_t>(varied.size(), 2), 1);
  PlotSize size;
  size.runs = shape.Runs();
  size.per_curve = shape.distinct_x.value_or(varied[0]);
  size.curves = shape.distinct_curves.value_or(varied[1]);
  size.points = size.per_curve * size.curves;
  // In a whole grid every point holds as many runs.
  size.shared = size.runs >= 2 * size.points ? size.points : 0;
  size.title = shape.title;
  return size;
}

std::uint64_t StudyHolds(const StudyShape &shape, std::size_t vessels_per_pass) {
  const std::uint64_t vessels = shape.Vessels();
  const std::uint64_t pass = std::min<std::uint64_t>(vessels_per_pass, vessels);
  // Read as doubles, then the counts and seeds turned into whole numbers:
  // for a moment both.
  std::uint64_t bytes = 8 * (shape.counts + shape.a + shape.b + shape.c + shape.seeds) +
                        4 * (shape.counts + shape.seeds);
  bytes += kVesselBytes * vessels;  // every vessel's extents
  // Rows of a pass's vessels but the first wait for every seed's gas.
  bytes += kRowBytes * (pass - 1) * shape.seeds;
  if (shape.state && pass > 1) {
    bytes += kRowStateBytes * (pass - 1) * shape.seeds + kGasStateBytes * shape.seeds;
  }
  // A call's runs, each with its pass's vessels, as the study lists them
  // and as the engine takes them.
  bytes += kRunsPerCall * 2 * (Block(64) + Block(kVesselBytes * pass));
  if (shape.picture) {
    // Every run's point, kept in a list made to hold them all, and what
    // the picture is made of as it is drawn.
    const PlotSize size = PictureSize(shape);
    bytes += PlotBytesAtMost(size) + size.curves * kCurveNodeBytes;
  }
  return bytes + shape.besides + kSlack;
}

StudyLimits LimitsNow() {
  StudyLimits limits;
  limits.memory = MemoryLeftNow();
  limits.space = AddressSpaceLimit();
  limits.stack_bytes = ThreadStackBytes();
  limits.arena_bytes = ArenaBytesPerThread();
  limits.processors = ProcessorsToUse();
  return limits;
}

namespace {

// "a study of 1000000 runs".
std::string StudyOf(std::uint64_t runs) {
  return "a study of " + std::to_string(runs) + (runs == 1 ? " run" : " runs");
}

}  // namespace

StudyBudget BudgetStudy(const StudyShape &shape, const EngineNeed &engine,
                        const StudyLimits &limits, std::size_t most_per_pass) {
  const std::uint64_t vessels = shape.Vessels();
  const std::size_t widest = static_cast<std::size_t>(
      std::max<std::uint64_t>(1, std::min<std::uint64_t>(most_per_pass, vessels)));
  // Resident memory is what the study holds and the engine needs (its
  // threads' stacks as far as they are used among it); address space is
  // that and every thread's whole stack and arena.
  const auto resident = [&](unsigned threads, std::size_t pass) {
    return StudyHolds(shape, pass) + engine(threads, pass).bytes;
  };
  // One thread is the calling thread, whose stack and arena are there:
  // more are started, every one of them.
  const auto space = [&](unsigned threads, std::size_t pass) {
    const std::uint64_t started = threads > 1 ? threads : 0;
    return resident(threads, pass) + started * (limits.stack_bytes + limits.arena_bytes);
  };
  const auto fits = [&](unsigned threads, std::size_t pass) {
    return resident(threads, pass) <= limits.memory.bytes &&
           (!limits.space || space(threads, pass) <= limits.space->bytes);
  };
  // The most threads first: fewer vessels a pass cost only passes over
  // small gases, fewer threads cost time on every gas.
  const unsigned processors = std::max(limits.processors, 1u);
  unsigned above = processors;  // the threads tried before
  for (unsigned threads = processors; threads >= 1; above = threads, threads = threads / 2) {
    for (std::size_t pass = widest; pass >= 1; pass /= 2) {
      if (!fits(threads, pass)) {
        if (pass == 1) break;
        continue;
      }
      StudyBudget budget{threads, pass, resident(threads, pass), std::nullopt};
      if (threads < processors) {
        // The threads tried before did not fit, in memory or else in
        // address space.
        const bool memory = resident(above, 1) > limits.memory.bytes;
        budget.slowed = Slowed{threads, processors,
                               memory ? LimitNamed(limits.memory) : LimitNamed(*limits.space)};
      }
      return budget;
    }
    if (threads == 1) break;
  }
  const std::uint64_t least = resident(1, 1);
  if (least > limits.memory.bytes) {
    std::string message = StudyOf(shape.Runs()) + " needs " + ReadableSize(least) +
                          " at its peak; " + ReadableSize(limits.memory.bytes) + " available";
    if (limits.memory.limit) {
      message += " under the control group's limit of " + ReadableSize(*limits.memory.limit);
    }
    throw Failure(kNoMemory, message);
  }
  throw Failure(kNoMemory, StudyOf(shape.Runs()) + " needs " + ReadableSize(space(1, 1)) +
                               " of address space at its peak; " +
                               ReadableSize(limits.space->bytes) + " left under " +
                               limits.space->name + " of " + ReadableSize(limits.space->limit));
}
