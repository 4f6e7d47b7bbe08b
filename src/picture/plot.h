// The picture of a study: its runs' pressure, temperature and strokes
// against the one quantity it varies, as an SVG document.
//
// The program writes the SVG itself. No plotting library in Debian serves
// both the Linux program and the Windows one that MinGW builds without
// bringing in a large dependency, and the picture needs only lines,
// circles and text.
#ifndef PERFEKTGAS_PICTURE_PLOT_H
#define PERFEKTGAS_PICTURE_PLOT_H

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

#endif
