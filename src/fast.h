// An exact fast evaluation of a whole run, beside the gas model.
//
// The model keeps four arrays of `buffer` particles and calls rand() six
// times per particle. Neither is needed for the report: after the collision
// pass every particle's velocity depends only on its own draw, its position
// and where the last particle sits (see VNK), the free flight leaves only
// the time and the last particle's length behind, and the pressure sums can
// be formed block by block on worker threads from a replay of the rand()
// stream. This evaluation leaves the run state exactly as the model leaves
// it, to the bit, for every count and vessel; the model stays the readable
// definition, and the tests hold the two against each other.
#ifndef PERFEKTGAS_FAST_H
#define PERFEKTGAS_FAST_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "generator.h"
#include "perfektgas.h"

namespace fast {

// The time accumulator t <- t + dt after any number of additions, without
// doing them one by one.
//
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

  // Far more than the 2 per binade (about 80 in all) that dt = 0.01 needs.
  static constexpr std::size_t kMostPieces = 100000;

 private:
  std::vector<Piece> pieces_;
  bool valid_ = true;
};

// What a block of terms adds to a running sum S, summarized before S is
// known, so that blocks can be summarized on many threads at once.
//
// Inside one binade of S with unit u (see TimeLine), S + x rounds to
// S + round(x/u)*u whatever S is, as long as x/u is not exactly half-way
// and the result stays in the binade. A block of terms of one sign then
// adds to S as the integer sum of its rounded terms times u, in any order;
// the summary holds that integer for the unit its block was predicted to
// meet. Terms that are all the same infinity or zero add the same once as
// any number of times, and an infinite S stays what it is unless a term is
// a NaN or the other infinity.
struct BlockSum {
  double units = 0;      // sum over the terms of |x|/unit rounded; exact below 2^53
  double unit = 0;       // the unit the block was summarized for
  double first = 0;      // the block's first term
  bool exact = false;    // every |x|/unit has the sign wanted, is below 2^52 and no tie
  bool uniform = false;  // every term has the bits of the first
  bool spoils = false;   // a term is a NaN or the infinity of the sign not wanted
};

// Summarizes `count` terms for `unit`, wanting terms of the sign of `sign`
// (+1 or -1). What the worker threads do, one term at a time.
BlockSum Summarize(const double *terms, std::size_t count, double unit, double sign);

// Adds the summarized block to `sum` when that gives the very bits that
// adding its terms one by one in order would give, and returns true; leaves
// `sum` alone and returns false when the block must be added term by term.
bool AddBlock(double &sum, const BlockSum &block, double sign);

// The whole run without the model's arrays, for draws that come from the
// platform's rand() from its start (srand(1)).
class Evaluation {
 public:
  // `threads` worker threads compute the pressure sums; 0 computes them on
  // the calling thread.
  Evaluation(Generator generator, unsigned threads);

  // Possible() is false when the run state holds something the evaluation
  // cannot vouch for (a dt or t the time line cannot follow); the model
  // must run then. Needs `buffer` read.
  [[nodiscard]] bool Possible() const;

  // In place of Print, RVK, VNK and RNK: leaves N.dr, N.e, dlr, v, t and ri
  // as they leave them, and needs no memory per particle. Needs Possible().
  void Ensemble(Perfektgas &N);

  // In place of Push: needs Ensemble and a, b, c read; leaves t, P1, P2,
  // P3 and P as Push leaves them. Reports its progress to Progress.
  void Push();

  // Bytes the evaluation obtains beyond what the program itself holds: the
  // summaries of the pressure sums' blocks, and the worker threads. About
  // 16 MiB at the largest count. Needs `buffer` read.
  [[nodiscard]] std::uint64_t MemoryNeeded() const;

  // Particles per block of a pressure sum and per chunk of work; tests use
  // small ones to put many boundaries into small runs.
  void Layout(std::uint64_t block, std::uint64_t chunk);
  // The code for any x86-64 even where AVX2 code would run, so that tests
  // can hold the two against each other.
  void UseGenericCode() { generic_ = true; }

  // What the pressure sums needed: blocks summed as integers, blocks added
  // term by term. For the benchmarks and tests.
  struct Counts {
    std::uint64_t summed = 0;
    std::uint64_t replayed = 0;
  };
  [[nodiscard]] Counts Blocks() const { return counts_; }

  // The per-axis table of weight * v2 the pressure sums use; public so that
  // the worker code outside the class can read it.
  struct Plan;

 private:
  // The pressure sums cover all particles but the last, in chunks of
  // chunk_, each with a summary per axis for every block of its 8 lanes.
  static std::uint64_t Particles();
  [[nodiscard]] std::uint64_t Chunks() const;
  [[nodiscard]] std::uint64_t SummariesPerChunk() const;

  Generator generator_;
  unsigned threads_;
  std::uint64_t block_ = std::uint64_t{1} << 14;
  std::uint64_t chunk_ = std::uint64_t{1} << 21;
  bool generic_ = false;
  Counts counts_;
  // Set by Ensemble for Push.
  Vektor last_r_{0, 0, 0};
  Vektor last_v_{0, 0, 0};
  Vektor borrowed_{0, 0, 0};  // e of a particle on the last position
};

}  // namespace fast

#endif
