// The time accumulator t <- t + dt after any number of additions, without
// doing them one by one.
#ifndef PERFEKTGAS_FAST_TIMELINE_H
#define PERFEKTGAS_FAST_TIMELINE_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fast {

// Inside one binade [2^E, 2^(E+1)) every double is a multiple of the unit
// u = 2^(E-52). With t = T*u there, t + dt rounds to the multiple of u
// nearest to it, which is T*u + D*u with D = dt/u rounded, as long as dt/u
// is not exactly half-way between two integers (ties-to-even would then
// depend on T's last bit) and T + D stays below 2^53 (the result stays in
// the binade). So within a binade the chain advances by the constant step
// D*u, and after k steps t is (T + k*D)*u, which t + k*(D*u) gives exactly
// because every value in it is an integer below 2^53 times u. Only the step
// that leaves a binade, and the steps of a binade where dt/u is a tie, are
// real additions. The line is a list of pieces, each a run of steps of one
// binade, or a single real addition.
class TimeLine {
 public:
  struct Piece {
    std::uint64_t first;  // additions done at the piece's first value
    std::uint64_t count;  // values in the piece
    double start;         // t after `first` additions
    double step;          // exact difference between successive values

    // Whether the piece holds the value after s additions.
    [[nodiscard]] bool Holds(std::uint64_t s) const { return s >= first && s - first < count; }
    // The value after s additions; needs Holds(s). Exact: see the class.
    [[nodiscard]] double At(std::uint64_t s) const {
      return start + static_cast<double>(s - first) * step;
    }
  };

  // Follows t <- t + dt from `start` for `additions` additions. Valid() is
  // false when the start is not a finite value >= 0, dt is not finite and
  // positive, or the line would need more than kMostPieces pieces.
  TimeLine(double start, double dt, std::uint64_t additions);

  [[nodiscard]] bool Valid() const { return valid_; }
  // t after s additions, s from 0 to the number given.
  [[nodiscard]] double At(std::uint64_t s) const;
  // The piece holding the value after s additions.
  [[nodiscard]] const Piece &PieceAt(std::uint64_t s) const;
  [[nodiscard]] std::size_t Pieces() const { return pieces_.size(); }

  // A bound on the work and memory a line may take (2.4 MB of pieces). The
  // program's dt = 0.01 needs 2 pieces per binade, about 80 in all, and any
  // dt with no ties needs one per binade crossed; only a dt whose ties span
  // many binades (a tiny dt from a subnormal start) comes near it, and the
  // model then runs instead.
  static constexpr std::size_t kMostPieces = 100000;

 private:
  // The run of constant steps from `time` after `done` additions, at most
  // `left` long, or none when the next addition must be a real one.
  static Piece RunFrom(double time, double dt, std::uint64_t done, std::uint64_t left);

  std::vector<Piece> pieces_;
  bool valid_ = true;
};

}  // namespace fast

#endif
