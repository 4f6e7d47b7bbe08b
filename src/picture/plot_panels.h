// The panels of the picture: each quantity's frame, axis and curves.
#ifndef PERFEKTGAS_PICTURE_PLOT_PANELS_H
#define PERFEKTGAS_PICTURE_PLOT_PANELS_H

#include <cstddef>
#include <string>
#include <vector>

#include "picture/axis.h"
#include "picture/plot_data.h"
#include "picture/plot_layout.h"
#include "picture/plot_points.h"

// The panel of kQuantities[panel] for `runs`: planned when made (its
// points and its vertical axis, which the picture's left margin depends
// on), written once `across` holds the picture's edges and horizontal
// axis. Before: `order` holds every index into `runs` once, by curve, then
// by x, each point's runs in the order they came; `across` and the others
// outlive the panel.
class Panel {
 public:
  Panel(const Across &across, const std::vector<PlotRun> &runs,
        const std::vector<std::size_t> &order, std::size_t panel);

  // Whether its vertical axis is logarithmic and labelled in scientific
  // form; and its labels written so (see WriteScientific).
  [[nodiscard]] bool Scientific() const { return ::Scientific(y_); }
  void WriteScientific() { ::WriteScientific(y_); }

  // The width of the widest of its vertical axis's labels, pixels; 0
  // without an axis.
  [[nodiscard]] double WidestLabel() const;

  // Appends to `svg` its frame, the lines of the horizontal axis's marks,
  // its name, its vertical axis with its note, the curves' bands (in one
  // faint layer), their runs' dots, then each curve's line and means, the marks of clamped
  // values along its top and bottom edges, and the line saying how many
  // values were left out or clamped; in its plot area, "no finite values"
  // when there is none to draw.
  void Write(std::string &svg) const;

 private:
  void Frame(std::string &svg, double top, double bottom) const;
  void Name(std::string &svg, double top) const;
  void YAxis(std::string &svg, double top) const;
  void Under(std::string &svg, double bottom) const;
  void Clamps(std::string &svg, double top, double bottom) const;
  void Bands(std::string &svg) const;
  void Dots(std::string &svg, std::size_t begin, std::size_t end) const;
  void Curve(std::string &svg, std::size_t begin, std::size_t end) const;
  [[nodiscard]] double YPixel(double value) const;

  const Across &across_;
  std::size_t panel_;
  // The finite values not clamped, by point; once planned, only those
  // drawn as dots, point i's from dots_first_[i] to dots_first_[i + 1].
  std::vector<double> values_;
  std::vector<std::size_t> dots_first_;
  bool has_values_ = false;    // any finite value not clamped
  std::vector<Point> points_;  // by curve, then by x
  std::size_t left_out_ = 0;   // values not finite
  std::size_t clamped_high_ = 0;
  std::size_t clamped_low_ = 0;
  Axis y_;  // when it has values
};

#endif
