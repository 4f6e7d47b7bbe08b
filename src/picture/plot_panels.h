// The panels of the picture: each quantity's frame, axis and curves.
#ifndef PERFEKTGAS_PICTURE_PLOT_PANELS_H
#define PERFEKTGAS_PICTURE_PLOT_PANELS_H

#include <cstddef>
#include <string>
#include <vector>

#include "picture/plot.h"
#include "picture/plot_layout.h"

// Appends to `svg` the panel of kQuantities[panel] (panel below their
// number) for `runs`: its frame, the lines of the horizontal axis's marks,
// its vertical axis, each curve's bands, dots, line and means, and the
// line saying how many values were left out; "no finite values" in place
// of the axis and curves when there are none. Before: `order` holds every
// index into `runs` once, by curve, then by x, each point's runs in the
// order they came; `across` holds the runs' horizontal axis.
void Panel(std::string &svg, const Across &across, const std::vector<PlotRun> &runs,
           const std::vector<std::size_t> &order, std::size_t panel);

#endif
