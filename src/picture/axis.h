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
// holds values of one sign: its ends are powers of ten, or their negatives,
// and its marks sit at decades (and at 2 and 5 times them when the axis
// spans two decades or less).
struct Axis {
  double low = 0;
  double high = 1;
  bool logarithmic = false;
  std::vector<Tick> ticks;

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
// numbers, and ends at multiples of its step; a single value gets an axis
// around it. A label has the digits its step needs, no more: plain ("0.25",
// "300000") on an axis within 0.0001 and 1000000, else as "1.5e6".
Axis FitAxis(const std::vector<double> &values, bool logarithmic, std::size_t most_ticks,
             bool whole);

#endif
