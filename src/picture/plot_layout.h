// The layout of the picture that its document (plot.cpp) and its panels
// (plot_panels.cpp) share: sizes and places, colours, the panels'
// quantities and the horizontal axis along them.
#ifndef PERFEKTGAS_PICTURE_PLOT_LAYOUT_H
#define PERFEKTGAS_PICTURE_PLOT_LAYOUT_H

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <string>
#include <vector>

#include "picture/axis.h"
#include "picture/plot_data.h"

// --- Sizes and places, pixels -------------------------------------------

inline constexpr double kEdge = 6;           // kept clear at the picture's edges
inline constexpr double kRightAlone = 776;   // the panels' right edge at most
inline constexpr double kTop = 40;           // the first panel's top: room for the title
inline constexpr double kPanelHeight = 140;  // each panel's height
// Between panels: room for the line under one (what was left out) and,
// above the next, its axis's note.
inline constexpr double kPanelGap = 36;
inline constexpr double kTickLength = 5;
inline constexpr double kInset = 0.03;   // of a panel's side, between the frame and an axis's end
inline constexpr double kFontSize = 11;  // of labels and notes
inline constexpr double kTitleFontSize = 13;
inline constexpr double kNameFontSize = 12;
// The height a line of text takes, in font sizes (ascent and descent).
inline constexpr double kLineHeight = 1.2;
// The room kept between two labels beside each other, in font sizes: more
// than a blank, also where a wider sans-serif stands in for the one named.
inline constexpr double kLabelGap = 1.0;
inline constexpr double kMeanRadius = 2.8;
inline constexpr double kRunRadius = 1.6;
inline constexpr double kRunOpacity = 0.35;
// Of all the bands of a panel together: drawn as one layer, so that bands
// over each other stay as light as one.
inline constexpr double kBandOpacity = 0.16;
inline constexpr std::size_t kMostYTicks = 6;
inline constexpr std::size_t kMostXTicks = 11;
// A curve of more points than this shows its means by its line alone:
// their marks would only run together.
inline constexpr std::size_t kMostMeanMarks = 500;
// Bytes of a point's place in a curve's polyline (" x,y") and of its two
// corners in its band's path (" Lx,y" twice), at most: a place in pixels
// is at most 8 characters ("-1000.00").
inline constexpr std::size_t kLineBytes = 18;
inline constexpr std::size_t kBandBytes = 38;

// --- Colours ------------------------------------------------------------

// The colours of the curves, apart for common colour blindness as far as
// ten can be; after ten, they come again with a dash pattern.
inline constexpr const char *kColours[] = {"#1f5fbf", "#e07b00", "#2a9d3a", "#c8322c", "#7b4fb5",
                                           "#8c5a3c", "#d0509f", "#6f7a10", "#1a9aa8", "#555555"};
inline constexpr const char *kDashes[] = {"none", "6 3", "2 2", "8 3 2 3"};

// More curves than this get a colour scale in place of a legend: the
// colours and dashes no longer tell them apart at a glance.
inline constexpr std::size_t kMostLegendCurves = 12;

// --- Panels -------------------------------------------------------------

// One panel of the picture.
struct Quantity {
  const char *key;   // data-quantity
  const char *name;  // the axis's name
  double PlotRun::*value;
  bool whole;
  bool clamps;  // the program's clamps (2147483647, -2147483648) are marked, not drawn as values
};

// The panels, top to bottom.
inline constexpr Quantity kQuantities[] = {
    {"pressure", "Pressure", &PlotRun::pressure, false, false},
    {"temperature", "Temperature", &PlotRun::temperature, false, false},
    {"strokes", "Strokes", &PlotRun::strokes, true, true},
};

inline double PanelTop(std::size_t panel) {
  return kTop + static_cast<double>(panel) * (kPanelHeight + kPanelGap);
}

// The last panel's bottom, where the horizontal axis runs.
inline double PanelsBottom() { return PanelTop(std::size(kQuantities) - 1) + kPanelHeight; }

// A place along an axis as a share of the panel's side: the axis's ends
// lie a little inside the frame, so that marks there are whole. A place
// beyond an end (a band's edge below 0 on a logarithmic axis) is drawn at
// the end.
inline double Inset(double place) {
  return kInset + std::min(1.0, std::max(0.0, place)) * (1 - 2 * kInset);
}

// What the panels share across: their edges, the horizontal axis, and
// each curve's colour and dash pattern.
struct Across {
  double left = 0;
  double right = kRightAlone;
  Axis x;
  std::vector<std::string> colours;  // of each curve, "#rrggbb"
  std::vector<std::string> dashes;   // of each curve: a stroke-dasharray, "none" for solid

  [[nodiscard]] double Width() const { return right - left; }
  // Where `value` falls along the horizontal axis, pixels.
  [[nodiscard]] double XPixel(double value) const { return left + Inset(x.Place(value)) * Width(); }
};

#endif
