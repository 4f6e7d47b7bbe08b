// The picture of a study: its runs' pressure, temperature and strokes
// against the one quantity it varies, as an SVG document.
//
// The program writes the SVG itself. No plotting library in Debian serves
// both the Linux program and the Windows one that MinGW builds without
// bringing in a large dependency, and the picture needs only lines,
// circles and text.
#ifndef PERFEKTGAS_PICTURE_PLOT_H
#define PERFEKTGAS_PICTURE_PLOT_H

#include <cstdint>
#include <string>

#include "picture/plot_data.h"

// The SVG document of `plot`: three panels, one above the other, of
// pressure, temperature and strokes, sharing the horizontal axis, with the
// title on top and, when there are curves, on the right a legend naming
// each curve's value (in columns of at most eight), or past 12 curves a colour
// scale from the least value to the greatest. A point is the mean of its
// runs; where a point has several, a band spans one sample standard
// deviation on either side (a panel's bands in one light layer) and each
// run is a small faint dot (at most 20 a point: beyond, 20 of its values
// spread evenly over their order, the least and the greatest among them).
// A curve of more than 500 points shows its means by its line alone. A NaN
// or an infinite value is left out of its panel (of the dots, the means and
// the bands), and a line under the panel says how many were; a number of
// strokes at the program's clamps (2147483647, -2147483648) is left out of
// the axis too, marked at the panel's top or bottom edge and counted in
// that line. A panel with no finite value says so. x values 0 and -0 are
// one place. The texts are laid out by the widths of the font they name
// (text_width.h), none outside the picture or over another; an axis whose
// labels need it carries a note of their offset and factor (axis.h). The
// document is self-contained (no script, font, file or link) and
// well-formed XML in UTF-8: the title's bytes that are no valid UTF-8, or
// no character XML allows, show as U+FFFD. Its marks carry what they
// stand for: every tick's data-value, every mean's, dot's and clamped
// mark's data-x and data-y, each axis's data-scale ("linear" or "log").
// Before: every run's x is finite, and its curve is an index into
// curve_values when there are curve values, else 0.
std::string Svg(const Plot &plot);

// What a picture holds at its peak follows from its size: its runs, its
// points (the runs at one x on one curve), those of them with two runs or
// more, its curves, the most points one curve has and its title's bytes.
struct PlotSize {
  std::uint64_t runs = 0;
  std::uint64_t points = 0;
  std::uint64_t shared = 0;  // points of two runs or more
  std::uint64_t curves = 1;
  std::uint64_t per_curve = 0;
  std::uint64_t title = 0;
};

// Bytes of the document of a plot of `size`, at most: every point's marks
// with the widest numbers they can have (a shortest form of 24 characters,
// a place of 8), a clamped mark for each in the strokes' panel, and the
// picture's fixed parts. Svg reserves as much, so that its text never
// grows by doubling.
std::uint64_t SvgBytesAtMost(const PlotSize &size);

// Bytes a Plot of `size` holds at most, its runs reserved to their number,
// with what Svg holds at once at its peak, the document included: the
// runs' order, the panels' points, values and dots, the document, a
// curve's line and band as they are made. Grows with every figure of
// `size`, so that a larger size bounds a smaller.
std::uint64_t PlotBytesAtMost(const PlotSize &size);

#endif
