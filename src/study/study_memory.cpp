#include "study/study_memory.h"

#include <algorithm>
#include <string>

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

// Bytes the allocator takes for a block of `bytes`: its header, rounded
// up to its 16 bytes of alignment.
constexpr std::uint64_t Block(std::uint64_t bytes) { return (bytes + 8 + 15) / 16 * 16; }

// What every study holds besides its own figures: the rows' text, the
// messages, the allocator's unused ends of its heap. Measured at some
// hundred KiB; twice as much, to be sure.
constexpr std::uint64_t kSlack = std::uint64_t{1} << 20;

// Bytes of the picture's text a point takes at most (its circle or band,
// and the figures of its title), and the fixed part of it.
constexpr std::uint64_t kPictureBytesPerPoint = 2048;
constexpr std::uint64_t kPictureFixed = std::uint64_t{256} << 10;

}  // namespace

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
  // A call's runs, each with its pass's vessels, as the study lists them
  // and as the engine takes them.
  bytes += kRunsPerCall * 2 * (Block(64) + Block(kVesselBytes * pass));
  if (shape.picture) {
    // Every run's point, kept in a list made to hold them all, then
    // sorted into the points drawn, as many as the runs at the most.
    const std::uint64_t points = shape.Runs() / shape.seeds;
    bytes += 3 * shape.Runs() * sizeof(PlotRun) + points * kPictureBytesPerPoint + kPictureFixed;
  }
  return bytes + kSlack;
}

StudyLimits LimitsNow() {
  StudyLimits limits;
  limits.memory = AvailableMemory();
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
  for (unsigned threads = std::max(limits.processors, 1u); threads >= 1; threads = threads / 2) {
    for (std::size_t pass = widest; pass >= 1; pass /= 2) {
      if (fits(threads, pass)) return {threads, pass};
      if (pass == 1) break;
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
  throw Failure(kNoMemory,
                StudyOf(shape.Runs()) + " needs " + ReadableSize(space(1, 1)) +
                    " of address space at its peak; " + ReadableSize(limits.space->bytes) +
                    " left under the address-space limit of " + ReadableSize(limits.space->limit));
}
