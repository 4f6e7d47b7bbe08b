// The values of one argument of a study: a list of items separated by
// commas, each a number or a range FROM..TO, FROM..TO..STEP or
// FROM..TO..xFACTOR.
//
// A range's k-th value is the exact decimal FROM + k·STEP (FROM − k·STEP
// counting down), or FROM·FACTOR^k (FROM / FACTOR^k toward a smaller |TO|),
// formed from the decimal texts as written and rounded once to a double by
// the same reading a typed value gets. Its values go up to TO, which is
// included when the steps reach it exactly. Nothing is rounded from one
// step to the next, so `0..1..0.1` ends on the double of 1 and
// `0.1..0.3..0.1` gives the doubles of 0.1, 0.2 and 0.3.
#ifndef PERFEKTGAS_STUDY_STUDY_VALUES_H
#define PERFEKTGAS_STUDY_STUDY_VALUES_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// A whole number of any size, for counting values and runs: a range may
// have far more values than any integer type holds.
class Tally {
 public:
  explicit Tally(std::uint64_t n = 0);
  // The number of these decimal digits, least significant first.
  explicit Tally(std::vector<std::uint8_t> digits);
  // A tally known only to be greater than `n`, or than 10^power.
  static Tally MoreThan(std::uint64_t n);
  static Tally MoreThanPowerOfTen(std::size_t power);

  Tally &operator+=(const Tally &other);
  Tally &operator*=(const Tally &other);
  [[nodiscard]] bool AtMost(std::uint64_t limit) const;
  // Needs AtMost the greatest std::uint64_t.
  [[nodiscard]] std::uint64_t Value() const;
  // In decimal digits, preceded by "more than " where only a bound is known.
  [[nodiscard]] std::string Text() const;
  // As Text, for a message: past 20 digits, as "10^P" for that very power
  // of ten and as "more than 10^P" for any other number of P + 1 digits.
  [[nodiscard]] std::string Shown() const;

 private:
  std::vector<std::uint8_t> digits_;  // least significant first; none for 0
  bool more_ = false;
};

// How the values of one argument are checked, each as the single value of
// that argument would be.
struct ValueKind {
  // What the argument is, for messages on a list's form: "the count of
  // particles", "the vessel's first extent", "the seed".
  std::string name;
  // Counts and seeds: whole numbers at every step.
  bool whole = false;
  // The check a single value gets: returns the value the text holds, or
  // throws a Failure whose message quotes the text.
  std::function<double(const std::string &)> check;
};

// One argument's items, read for their form, each range's bounds checked.
class ValueList {
 public:
  // Throws a Failure with kBadInput, one line that quotes the item, for an
  // empty item (`1,,2`, a trailing comma), a range with a bound missing
  // (`1..`, `..5`, `1..5..`), an item holding `...`, a step that is 0 or
  // negative, a factor of 1 or less, a geometric range onto or across 0,
  // and a bound the single check refuses.
  ValueList(const std::string &text, ValueKind kind);

  // How many values the list gives: exactly, or, for a range of steps
  // whose step is far below its bounds, only as more than a power of ten
  // (more than a study may have).
  [[nodiscard]] Tally Size() const;

  // The values in order, each through the single check; needs Size() at
  // most what a study allows. Throws the check's Failure, whose message
  // then also quotes the item where the value's text differs from it.
  [[nodiscard]] std::vector<double> Values() const;

  // The text the first value was checked as: the item itself for a
  // number. For a list of one value, which stands for that value alone.
  [[nodiscard]] std::string FirstText() const;

  // Whether an item is a geometric range (FROM..TO..xFACTOR), whose values
  // a picture spaces by their logarithm.
  [[nodiscard]] bool Geometric() const;

  struct Item;  // one item as read

 private:
  ValueKind kind_;
  std::vector<std::shared_ptr<const Item>> items_;
};

// Whether an argument is a list or a range rather than a single value: it
// holds a comma or "..".
bool IsList(const std::string &text);

#endif
