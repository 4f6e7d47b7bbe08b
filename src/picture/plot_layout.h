// The layout of the picture that its document (plot.cpp) and its panels
// (plot_panels.cpp) share: sizes and places, colours, the panels'
// quantities and the horizontal axis along them.
#ifndef PERFEKTGAS_PICTURE_PLOT_LAYOUT_H
#define PERFEKTGAS_PICTURE_PLOT_LAYOUT_H

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <string>

#include "picture/axis.h"
#include "picture/plot.h"

// --- Sizes and places, pixels -------------------------------------------

inline constexpr double kLeft = 88;          // the panels' left edge: room for labels and the name
inline constexpr double kRightAlone = 776;   // their right edge without a legend
inline constexpr double kRightLegend = 650;  // and with one
inline constexpr double kTop = 40;           // the first panel's top: room for the title
inline constexpr double kPanelHeight = 148;  // each panel's height
inline constexpr double kPanelGap = 24;  // between panels: room for the line of what was left out
inline constexpr double kTickLength = 5;
inline constexpr double kInset = 0.03;   // of a panel's side, between the frame and an axis's end
inline constexpr double kFontSize = 11;  // of labels and notes
inline constexpr double kTitleFontSize = 13;
inline constexpr double kNameFontSize = 12;
// A sans-serif character's width, in font sizes, as a guess at how much
// room a text takes (digits are about half as wide as tall).
inline constexpr double kCharacterWidth = 0.6;
inline constexpr double kMeanRadius = 2.8;
inline constexpr double kRunRadius = 1.6;
inline constexpr double kRunOpacity = 0.35;
inline constexpr double kBandOpacity = 0.18;
inline constexpr std::size_t kMostYTicks = 6;
inline constexpr std::size_t kMostXTicks = 11;

// --- Colours ------------------------------------------------------------

// The colours of the curves, apart for common colour blindness as far as
// ten can be; after ten, they come again with a dash pattern.
inline constexpr const char *kColours[] = {"#1f5fbf", "#e07b00", "#2a9d3a", "#c8322c", "#7b4fb5",
                                           "#8c5a3c", "#d0509f", "#6f7a10", "#1a9aa8", "#555555"};
inline constexpr const char *kDashes[] = {"none", "6 3", "2 2", "8 3 2 3"};

inline const char *Colour(std::size_t curve) { return kColours[curve % std::size(kColours)]; }

// The attribute of a curve's dash pattern, none for a solid line.
inline std::string DashOf(std::size_t curve) {
  return kDashes[curve / std::size(kColours) % std::size(kDashes)];
}

// --- Panels -------------------------------------------------------------

// One panel of the picture.
struct Quantity {
  const char *key;   // data-quantity
  const char *name;  // the axis's name
  double PlotRun::*value;
  bool whole;
};

// The panels, top to bottom.
inline constexpr Quantity kQuantities[] = {
    {"pressure", "Pressure", &PlotRun::pressure, false},
    {"temperature", "Temperature", &PlotRun::temperature, false},
    {"strokes", "Strokes", &PlotRun::strokes, true},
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

// What the panels share across: their right edge and the horizontal axis.
struct Across {
  double right = kRightAlone;
  Axis x;

  [[nodiscard]] double Width() const { return right - kLeft; }
  // Where `value` falls along the horizontal axis, pixels.
  [[nodiscard]] double XPixel(double value) const {
    return kLeft + Inset(x.Place(value)) * Width();
  }
};

#endif
