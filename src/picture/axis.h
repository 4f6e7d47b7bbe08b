// The axes of the picture: how a value maps to a place along an axis, and
// the round numbers that get tick marks.
#ifndef PERFEKTGAS_PICTURE_AXIS_H
#define PERFEKTGAS_PICTURE_AXIS_H

#include <cstddef>
#include <string>
#include <vector>

// A tick mark: the value it stands at, and its label, empty on a tick
// that is left unlabelled to keep the labels apart.
struct Tick {
  double value;
  std::string label;
};

// An axis from `low` to `high` (low < high, both finite), linear or
// logarithmic, with tick marks that include both ends. A logarithmic axis
// holds values of one sign: its ends are powers of ten, or their negatives
// (beyond the doubles: the greatest double, the least above 0), and its
// marks sit at decades (and at 2 and 5 times them when the axis spans two
// decades or less).
struct Axis {
  double low = 0;
  double high = 1;
  bool logarithmic = false;
  std::vector<Tick> ticks;
  // What every label stands for beside its own digits, shown once at the
  // axis: a common factor and an offset ("×1e-13 +1600": a label of 2
  // stands for 2e-13 + 1600), or empty where the labels are the values.
  std::string note;

  // Where `value` falls: 0 at low, 1 at high, in between in proportion (of
  // the value, or of its logarithm). A value beyond the ends gives a place
  // beyond 0 or 1; on a logarithmic axis, a value of the other sign or 0
  // gives -infinity or +infinity on the side it lies toward.
  [[nodiscard]] double Place(double value) const;
};

// Whether values are drawn on a logarithmic axis: those of a geometric
// range (`geometric`), when all of one sign and not 0, and any that are
// all positive and whose greatest is more than 100 times the least. Before:
// every value is finite and there is at least one.
bool Logarithmic(const std::vector<double> &values, bool geometric);

// The axis that holds every one of `values` (finite, at least one; when
// `logarithmic`, all of one sign and not 0), with at most `most_ticks`
// (at least 2) tick marks labelled. A linear axis steps by 1, 2 or 5
// times a power of ten, by 1 at least when the values are `whole`
// numbers, and ends at multiples of its step, or, where the multiple is
// beyond the doubles, at the greatest double or its negative, marked and
// unlabelled (two marks at least labelled); a single value gets an axis
// around it; its step is at least a few times the spacing of the doubles
// there, so that its marks are apart. A label has the digits its step
// needs, no more. A linear axis whose values would need six digits or more
// to be told apart (they differ only far right of the point) is labelled
// by each mark's difference from a round offset; one whose labels would
// reach 1000000 or fall below 0.0001 (but 0), by the labels divided by a
// common power of ten; the note says which. A logarithmic axis's labels
// are each written as Number writes them. Every search it makes keeps to
// the decades of the doubles, 10^-324 to 10^308, so it ends for any
// finite values.
Axis FitAxis(const std::vector<double> &values, bool logarithmic, std::size_t most_ticks,
             bool whole);

// Whether `axis` is logarithmic with labels in scientific form.
bool Scientific(const Axis &axis);

// Writes the labels of `axis`, when logarithmic, in scientific form: a
// picture writes the decades of all its logarithmic axes so once one needs
// it, that a power of ten reads alike throughout.
void WriteScientific(Axis &axis);

// `value` as every number of the picture is written: plain ("0.25",
// "300000") from 0.0001 up to 1000000, else as "1.5e6" or "1e-13" (the
// exponent without "+" or leading zeros), 0 and -0 as "0", with
// `significant` significant digits (1 to 17), trailing zeros left off.
std::string Number(double value, int significant);

// The labels of `values` (finite) that tell each apart from the others:
// each value in its shortest form that reads back to it, cut to six
// significant digits or the fewest beyond that keep distinct values
// apart.
std::vector<std::string> ValueLabels(const std::vector<double> &values);

#endif
