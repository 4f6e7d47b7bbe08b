// What a study's picture shows: its runs, along the quantity it varies,
// and its size. Its own header, below the document (plot.h) and the parts
// that make it (plot_layout.h, plot_panels.h), which all read it.
#ifndef PERFEKTGAS_PICTURE_PLOT_DATA_H
#define PERFEKTGAS_PICTURE_PLOT_DATA_H

#include <cstddef>
#include <string>
#include <vector>

// What the picture draws of one run; its seed is not drawn, so not kept.
struct PlotRun {
  double x;           // the value of the quantity along the horizontal axis
  std::size_t curve;  // the index of its curve in Plot::curve_values; 0 without them
  double pressure;
  double temperature;
  double strokes;
};

// A study as the picture needs it.
struct Plot {
  std::string title;         // the study's command line, any bytes
  std::string x_name;        // the quantity along the horizontal axis: "count", "a", "b" or "c"
  bool x_whole = false;      // its values are whole numbers (counts): no marks in between
  bool x_geometric = false;  // its values came from a geometric range (FROM..TO..xFACTOR)
  // A second quantity varied, with one curve for each of its values, in
  // the legend's order; no name and no values without one.
  std::string curve_name;
  std::vector<double> curve_values;
  // Every run, in any order. The runs at one x on one curve, those that
  // differ in the seed only, make one point.
  std::vector<PlotRun> runs;
};

// Layout of the picture, pixels: what a browser shows at 800 x 600.
constexpr int kPlotWidth = 800;
constexpr int kPlotHeight = 600;

#endif
