/*
 * Builds the pieces once, in the constructor, and answers lookups by binary search. RunFrom offers
 * a run of equal steps; where it has none, NextTime makes one addition. Each piece begins one
 * addition after the previous piece's last value, leaving no gaps.
 */
#include "fast/timeline.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "fast/binade.h"
#include "rules/rules.h"

namespace fast {

TimeLine::Piece TimeLine::RunFrom(double time, double dt, std::uint64_t done, std::uint64_t left) {
  const Piece none{done + 1, 0, time, 0};
  if (!(time >= DBL_MIN)) return none;
  const double unit = Unit(time);
  // Both quotients are exact: dividing by a power of two only moves the
  // exponent, and time/unit is an integer from 2^52 to 2^53.
  const double integer = time / unit;
  const double q = dt / unit;
  const double whole = std::floor(q);
  // Below 2^52 a double still holds halves, so a tie shows, and the casts below fit.
  if (!(q < kTwo52) || q - whole == 0.5) return none;
  const auto steps = static_cast<std::uint64_t>(q - whole < 0.5 ? whole : whole + 1);
  const auto room = static_cast<std::uint64_t>(kTwo53) - 1 - static_cast<std::uint64_t>(integer);
  // Zero steps leave the time unchanged, so one run takes everything left. Otherwise room 10 and
  // steps 3 allow 3 additions; a fourth would leave the binade.
  const std::uint64_t run = steps == 0 ? left : std::min(left, room / steps);
  const double step = static_cast<double>(steps) * unit;
  return {done + 1, run, time + step, step};
}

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
    const Piece run = RunFrom(time, dt, done, additions - done);
    if (run.count == 0) {
      time = NextTime(time, dt);
      ++done;
      pieces_.push_back({done, 1, time, 0});
      continue;
    }
    pieces_.push_back(run);
    // The run's first value is already one step on, so this is its last.
    time = time + static_cast<double>(run.count) * run.step;
    done += run.count;
  }
}

const TimeLine::Piece &TimeLine::PieceAt(std::uint64_t s) const {
  const auto after = std::upper_bound(
      pieces_.begin(), pieces_.end(), s,
      [](std::uint64_t wanted, const Piece &piece) { return wanted < piece.first; });
  // The first piece starts at 0, so a nonempty list always has a piece before after.
  return *(after - 1);
}

double TimeLine::At(std::uint64_t s) const { return PieceAt(s).At(s); }

}  // namespace fast
