#include "picture/plot.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <iterator>
#include <numeric>
#include <string>
#include <vector>

#include "picture/axis.h"
#include "picture/plot_layout.h"
#include "picture/plot_panels.h"
#include "picture/plot_points.h"
#include "picture/svg_markup.h"
#include "picture/text_width.h"
#include "text/shortest.h"

namespace {

// The legend's entries: at most this many to a column, the columns
// filled evenly (9 curves: 5 and 4).
constexpr std::size_t kLegendRows = 8;
constexpr double kLegendLine = 16;       // pixels from one entry to the next
constexpr double kLegendSample = 22;     // the length of an entry's sample line
constexpr double kLegendGap = 16;        // between the panels and the legend
constexpr double kLegendColumnGap = 12;  // between two columns
// The colour scale that stands for many curves: a bar of this many
// segments, this wide and tall, pixels.
constexpr int kScaleSegments = 32;
constexpr double kScaleWidth = 12;
constexpr double kScaleHeight = 180;
// Beyond this many curves, the bar marks no single curve's value: the
// marks would run together and the picture grow.
constexpr std::size_t kMostScaleMarks = 200;

// The sequential palette of the colour scale, from the least value to the
// greatest: dark violet through blue and green to amber, its lightness
// rising steadily so that it reads in grey too.
constexpr unsigned char kScaleStops[][3] = {{0x3b, 0x1f, 0x7a},
                                            {0x2c, 0x6f, 0xb0},
                                            {0x1f, 0x9e, 0x89},
                                            {0x6c, 0xc2, 0x4a},
                                            {0xe0, 0xa8, 0x00}};

// The palette's colour at `share` (0 to 1) of the way, "#rrggbb".
std::string ScaleColour(double share) {
  const double along = std::min(1.0, std::max(0.0, share)) * (std::size(kScaleStops) - 1);
  const auto below = std::min(static_cast<std::size_t>(along), std::size(kScaleStops) - 2);
  const double rest = along - static_cast<double>(below);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string colour = "#";
  for (int channel = 0; channel < 3; ++channel) {
    const double mixed =
        kScaleStops[below][channel] * (1 - rest) + kScaleStops[below + 1][channel] * rest;
    const auto value = static_cast<unsigned>(std::lround(mixed));
    colour += kHex[value / 16];
    colour += kHex[value % 16];
  }
  return colour;
}

// Bytes of the document's marks, at most, with the widest numbers: a
// shortest form of 24 characters ("-2.2250738585072014e-308"), a place in
// pixels of 8 ("-1000.00"), a colour of 7.
constexpr std::uint64_t kDotBytes = 170;    // a run's faint circle
constexpr std::uint64_t kMeanBytes = 150;   // a mean's circle
constexpr std::uint64_t kStretch = 120;     // a polyline's or band's tag, or a point's band line
constexpr std::uint64_t kClampBytes = 200;  // a clamped value's triangle
constexpr std::uint64_t kCurveBytes = 450;  // a curve's groups in the three panels
// The rest: the head, the axes and their labels, a legend of up to 12
// entries or a scale of up to 200 marks, a cut title; and the <title>
// whole, 6 bytes a byte at most (&quot;).
constexpr std::uint64_t kFixedBytes = std::uint64_t{128} << 10;
constexpr std::uint64_t kTitleBytes = 6;

// The most values of a point drawn as dots, in all: a shared point's at
// most kMostDots, and no more than the runs.
std::uint64_t DotsAtMost(const PlotSize &size) {
  return std::min<std::uint64_t>(size.runs, size.shared * kMostDots);
}

}  // namespace

std::uint64_t SvgBytesAtMost(const PlotSize &size) {
  const std::uint64_t panels = std::size(kQuantities);
  // A point's line and, on curves of kMostMeanMarks points at most, its
  const std::uint64_t means = size.per_curve <= kMostMeanMarks ? kMeanBytes : 0;
  // mean; a stretch of two points or more (and a point without a value
  // after it: a third of its points at most) its polyline's tag.
  const std::uint64_t point = kLineBytes + kStretch / 3 + means;
  std::uint64_t bytes = panels * size.points * point;
  // A shared point's band, as part of a path or a line of its own, and its dots.
  bytes += panels * (size.shared * (kBandBytes + kStretch) + DotsAtMost(size) * kDotBytes);
  // The strokes' panel: a shared point's values at both clamps beside the
  // rest; a single run's at one clamp in place of its line and mean.
  bytes += size.shared * 2 * kClampBytes +
           (size.points - size.shared) * (kClampBytes > point ? kClampBytes - point : 0);
  bytes += size.curves * kCurveBytes;
  return bytes + kFixedBytes + kTitleBytes * size.title;
}

std::uint64_t PlotBytesAtMost(const PlotSize &size) {
  const std::uint64_t panels = std::size(kQuantities);
  const std::uint64_t double_bytes = sizeof(double);
  const std::uint64_t index = sizeof(std::size_t);
  // The plot: its runs, its curves' values, its title.
  const std::uint64_t plot = size.runs * sizeof(PlotRun) + size.curves * double_bytes + size.title;
  // Each curve's label, colour and dash, strings of their own, and the
  // labels' order as they are made.
  const std::uint64_t curves = size.curves * (2 * sizeof(std::string) + 64 + 2 * index);
  // What a panel keeps once planned: its points, their dots' places, the dots.
  const std::uint64_t kept =
      size.points * (sizeof(Point) + index) + index + DotsAtMost(size) * double_bytes;
  // While a panel is planned: the runs' order (and, as it is sorted, as
  // much again), the finite values with the bands' edges and the copy of
  // a point's values that its dots are chosen from; then every run's x
  // twice, as the horizontal axis is fitted.
  const std::uint64_t order = size.runs * index;
  const std::uint64_t planning =
      order + std::max(order, size.runs * 2 * double_bytes + size.shared * 2 * double_bytes);
  // While the document is written: the document, and one curve's line or
  // band path and the stretches it is cut into, each reserved to its most,
  // and the title's characters, a string apiece.
  const std::uint64_t curve =
      size.per_curve * ((size.shared > 0 ? kBandBytes : kLineBytes) + sizeof(std::size_t));
  const std::uint64_t writing = SvgBytesAtMost(size) + curve + size.title * sizeof(std::string) +
                                3 * size.curves * 2 * sizeof(std::size_t);
  return plot + curves + panels * kept + std::max(planning, writing);
}

namespace {

// The picture as it is written.
class Picture {
 public:
  explicit Picture(const Plot &plot) : plot_(plot) {
    // The runs by curve, then by x, each point's in the order they came:
    // needed only while the panels are planned.
    std::vector<std::size_t> order(plot.runs.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t i, std::size_t k) {
      const PlotRun &one = plot.runs[i];
      const PlotRun &other = plot.runs[k];
      return one.curve != other.curve ? one.curve < other.curve : one.x < other.x;
    });
    size_ = SizeOf(order);
    Styles();
    for (std::size_t panel = 0; panel < std::size(kQuantities); ++panel) {
      panels_.emplace_back(across_, plot.runs, order, panel);
    }
    // One notation for the decades of every logarithmic axis, the
    // horizontal one's told by its fit with the most marks.
    for (const Panel &panel : panels_) scientific_ = scientific_ || panel.Scientific();
    const std::vector<double> xs = Xs();
    if (!xs.empty()) {
      scientific_ = scientific_ || Scientific(FitAxis(xs, Logarithmic(xs, plot.x_geometric),
                                                      kMostXTicks, plot.x_whole));
    }
    if (scientific_) {
      for (Panel &panel : panels_) panel.WriteScientific();
    }
    // The left margin: the quantity's name, then the widest label and the ticks.
    double widest = 0;
    for (const Panel &panel : panels_) widest = std::max(widest, panel.WidestLabel());
    across_.left = kEdge + kLineHeight * kNameFontSize + 6 + widest + 3 + kTickLength;
    across_.right = kPlotWidth - kEdge - LegendWidth();
    if (!plot.curve_values.empty()) across_.right -= kLegendGap;
    across_.right = std::min(across_.right, kRightAlone);
    FitX();
  }

  // The document, taken out of the picture: made once.
  std::string Svg() {
    svg_.reserve(static_cast<std::size_t>(SvgBytesAtMost(size_)));
    svg_ = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    const std::string width = std::to_string(kPlotWidth);
    const std::string height = std::to_string(kPlotHeight);
    Tag(svg_, "svg",
        {{"xmlns", "http://www.w3.org/2000/svg"},
         {"width", width},
         {"height", height},
         {"viewBox", "0 0 " + width + " " + height},
         {"font-family", kFontFamily},
         {"font-size", Px(kFontSize)}},
        ">\n");
    svg_ += "<title>" + Escaped(plot_.title) + "</title>\n";
    Tag(svg_, "rect", {{"width", "100%"}, {"height", "100%"}, {"fill", "#ffffff"}});
    Title();
    for (const Panel &panel : panels_) panel.Write(svg_);
    XAxis();
    if (Scaled()) {
      Scale();
    } else {
      Legend();
    }
    svg_ += "</svg>\n";
    return std::move(svg_);
  }

 private:
  // Whether the curves are told apart by a colour scale, not a legend.
  [[nodiscard]] bool Scaled() const { return plot_.curve_values.size() > kMostLegendCurves; }

  // Each curve's colour and dash pattern, and the legend's labels: a
  // legend's curves in colours apart (after ten, again with dashes); a
  // scale's in the palette's colour at their value.
  void Styles() {
    curve_labels_ = ValueLabels(plot_.curve_values);
    const std::size_t curves = std::max<std::size_t>(1, plot_.curve_values.size());
    if (!Scaled()) {
      for (std::size_t curve = 0; curve < curves; ++curve) {
        across_.colours.emplace_back(kColours[curve % std::size(kColours)]);
        across_.dashes.emplace_back(kDashes[curve / std::size(kColours) % std::size(kDashes)]);
      }
      return;
    }
    const auto [least, greatest] =
        std::minmax_element(plot_.curve_values.begin(), plot_.curve_values.end());
    scale_ = FitAxis({*least, *greatest}, Logarithmic(plot_.curve_values, false), 2, false);
    scale_.low = *least;
    scale_.high = *greatest;
    least_ = static_cast<std::size_t>(least - plot_.curve_values.begin());
    greatest_ = static_cast<std::size_t>(greatest - plot_.curve_values.begin());
    for (const double value : plot_.curve_values) {
      across_.colours.push_back(ScaleColour(*least == *greatest ? 0 : scale_.Place(value)));
      across_.dashes.emplace_back("none");
    }
  }

  // The width the legend or the scale takes beside the panels, pixels.
  [[nodiscard]] double LegendWidth() const {
    if (plot_.curve_values.empty()) return 0;
    const double name = TextWidth(plot_.curve_name, kNameFontSize);
    if (Scaled()) {
      const double labels = std::max(TextWidth(curve_labels_[least_], kFontSize),
                                     TextWidth(curve_labels_[greatest_], kFontSize));
      return std::max(name, kScaleWidth + 6 + labels);
    }
    return std::max(name, Columns() * ColumnWidth() - kLegendColumnGap);
  }

  [[nodiscard]] double Columns() const {
    return std::ceil(static_cast<double>(plot_.curve_values.size()) / kLegendRows);
  }

  // The entries in each of the legend's columns.
  [[nodiscard]] std::size_t Rows() const {
    const std::size_t curves = plot_.curve_values.size();
    const std::size_t columns = (curves + kLegendRows - 1) / kLegendRows;
    return (curves + columns - 1) / columns;
  }

  [[nodiscard]] double ColumnWidth() const {
    double widest = 0;
    for (const std::string &label : curve_labels_) {
      widest = std::max(widest, TextWidth(label, kFontSize));
    }
    return kLegendSample + 6 + widest + kLegendColumnGap;
  }

  // Whether the labels of `axis`, placed along the panels' width, keep a
  // gap between neighbours; `thin` clears those that would not, instead.
  bool XLabelsApart(Axis &axis, bool thin) const {
    double last_end = -1e9;
    for (Tick &tick : axis.ticks) {
      if (tick.label.empty()) continue;
      const double at = across_.left + Inset(axis.Place(tick.value)) * across_.Width();
      const double half = TextWidth(tick.label, kFontSize) / 2;
      if (at - half < last_end + kLabelGap * kFontSize) {
        if (!thin) return false;
        tick.label.clear();
        continue;
      }
      last_end = at + half;
    }
    return true;
  }

  // The x axis: its marks as many as their labels leave room for, and the
  // panels' right edge drawn in where the last label would pass the
  // picture's.
  // The runs' places along the horizontal axis, 0 for -0.
  [[nodiscard]] std::vector<double> Xs() const {
    std::vector<double> xs;
    xs.reserve(plot_.runs.size());
    for (const PlotRun &run : plot_.runs) xs.push_back(run.x == 0 ? 0.0 : run.x);
    return xs;
  }

  void FitX() {
    const std::vector<double> xs = Xs();
    if (xs.empty()) return;
    const bool logarithmic = Logarithmic(xs, plot_.x_geometric);
    // Twice at most: drawing the edge in leaves the labels less room.
    for (int pass = 0; pass < 2; ++pass) {
      for (std::size_t most = kMostXTicks; most >= 2; --most) {
        across_.x = FitAxis(xs, logarithmic, most, plot_.x_whole);
        if (scientific_) WriteScientific(across_.x);
        if (XLabelsApart(across_.x, false)) break;
      }
      XLabelsApart(across_.x, true);
      double beyond = 0;
      for (const Tick &tick : across_.x.ticks) {
        const double end = across_.XPixel(tick.value) + TextWidth(tick.label, kFontSize) / 2;
        beyond = std::max(beyond, end - (kPlotWidth - kEdge));
      }
      if (beyond <= 0) break;
      across_.right -= beyond;
    }
  }

  void Title() {
    std::vector<std::string> characters = Characters(plot_.title);
    // Cut with an ellipsis where it would not fit; <title> holds it whole.
    const double room = kPlotWidth - 2 * kEdge;
    if (TextWidth(characters, kTitleFontSize) > room) {
      const std::string ellipsis = "\xE2\x80\xA6";
      const double left = room - TextWidth(ellipsis, kTitleFontSize);
      std::vector<std::string> kept;
      double width = 0;
      for (const std::string &character : characters) {
        width += TextWidth(std::vector<std::string>{character}, kTitleFontSize);
        if (width > left) break;
        kept.push_back(character);
      }
      kept.push_back(ellipsis);
      characters = kept;
    }
    Text(svg_,
         {{"class", "title"},
          {"x", Px(kPlotWidth / 2.0)},
          {"y", Px(kTop - 18)},
          {"font-size", Px(kTitleFontSize)},
          {"text-anchor", "middle"}},
         Escaped(characters));
  }

  void XAxis() {
    const double bottom = PanelsBottom();
    Tag(svg_, "g",
        {{"class", "axis"},
         {"data-axis", "x"},
         {"data-scale", across_.x.logarithmic ? "log" : "linear"}},
        ">\n");
    for (const Tick &tick : across_.x.ticks) {
      const std::string at = Px(across_.XPixel(tick.value));
      Tag(svg_, "g", {{"class", "tick"}, {"data-value", ShortestForm(tick.value)}}, ">");
      Tag(svg_, "line",
          {{"x1", at},
           {"y1", Px(bottom)},
           {"x2", at},
           {"y2", Px(bottom + kTickLength)},
           {"stroke", "#444444"}},
          "/>");
      if (!tick.label.empty()) {
        Text(
            svg_,
            {{"x", at}, {"y", Px(bottom + kTickLength + kFontSize + 2)}, {"text-anchor", "middle"}},
            Escaped(tick.label), "");
      }
      svg_ += "</g>\n";
    }
    const std::string name_y = Px(bottom + kTickLength + kFontSize + 20);
    Text(svg_,
         {{"class", "name"},
          {"x", Px(across_.left + across_.Width() / 2)},
          {"y", name_y},
          {"font-size", Px(kNameFontSize)},
          {"text-anchor", "middle"}},
         Escaped(plot_.x_name));
    if (!across_.x.note.empty()) {
      Text(svg_,
           {{"class", "note"}, {"x", Px(across_.right)}, {"y", name_y}, {"text-anchor", "end"}},
           Escaped(across_.x.note));
    }
    svg_ += "</g>\n";
  }

  // Every curve's value beside its colour and dash, in columns of
  // at most kLegendRows, filled evenly, below the quantity's name.
  void Legend() {
    if (plot_.curve_values.empty()) return;
    const double x = across_.right + kLegendGap;
    Tag(svg_, "g", {{"class", "legend"}}, ">\n");
    Text(svg_, {{"x", Px(x)}, {"y", Px(kTop + 10)}, {"font-size", Px(kNameFontSize)}},
         Escaped(plot_.curve_name));
    for (std::size_t curve = 0; curve < plot_.curve_values.size(); ++curve) {
      const std::size_t column = curve / Rows();
      const double left = x + static_cast<double>(column) * ColumnWidth();
      const double baseline = kTop + 10 + static_cast<double>(curve % Rows() + 1) * kLegendLine;
      const std::string y = Px(baseline - 4);
      const std::string &colour = across_.colours[curve];
      Tag(svg_, "g", {{"class", "entry"}, {"data-curve", std::to_string(curve)}}, ">");
      Tag(svg_, "line",
          {{"x1", Px(left)},
           {"y1", y},
           {"x2", Px(left + kLegendSample)},
           {"y2", y},
           {"stroke", colour},
           {"stroke-width", "1.5"},
           {"stroke-dasharray", across_.dashes[curve]}},
          "/>");
      Tag(svg_, "circle",
          {{"cx", Px(left + kLegendSample / 2)},
           {"cy", y},
           {"r", Px(kMeanRadius)},
           {"fill", colour}},
          "/>");
      Text(svg_, {{"x", Px(left + kLegendSample + 6)}, {"y", Px(baseline)}},
           Escaped(curve_labels_[curve]), "");
      svg_ += "</g>\n";
    }
    svg_ += "</g>\n";
  }

  // The colour scale: a bar of the palette from the least value at the
  // bottom to the greatest at the top, those two written beside it, each
  // curve's value a short mark across it.
  void Scale() {
    const double x = across_.right + kLegendGap;
    const double top = kTop + 24;
    const double bottom = top + kScaleHeight;
    Tag(svg_, "g", {{"class", "scale"}, {"data-scale", scale_.logarithmic ? "log" : "linear"}},
        ">\n");
    Text(svg_, {{"x", Px(x)}, {"y", Px(kTop + 10)}, {"font-size", Px(kNameFontSize)}},
         Escaped(plot_.curve_name));
    const double segment = kScaleHeight / kScaleSegments;
    for (int i = 0; i < kScaleSegments; ++i) {
      const double share = (i + 0.5) / kScaleSegments;
      Tag(svg_, "rect",
          {{"x", Px(x)},
           {"y", Px(bottom - (i + 1) * segment)},
           {"width", Px(kScaleWidth)},
           // A hair more, so that no seam shows between segments.
           {"height", Px(segment + 0.5)},
           {"fill", ScaleColour(share)}});
    }
    const auto at = [&](double value) {
      const double share = scale_.low == scale_.high ? 0 : scale_.Place(value);
      return bottom - share * kScaleHeight;
    };
    if (plot_.curve_values.size() <= kMostScaleMarks) {
      for (std::size_t curve = 0; curve < plot_.curve_values.size(); ++curve) {
        const std::string y = Px(at(plot_.curve_values[curve]));
        Tag(svg_, "line",
            {{"class", "entry"},
             {"data-curve", std::to_string(curve)},
             {"data-value", ShortestForm(plot_.curve_values[curve])},
             {"x1", Px(x + kScaleWidth - 4)},
             {"y1", y},
             {"x2", Px(x + kScaleWidth)},
             {"y2", y},
             {"stroke", "#ffffff"}});
      }
    }
    for (const auto &[curve, end] : {std::pair{greatest_, top}, std::pair{least_, bottom}}) {
      Text(svg_,
           {{"class", "end"},
            {"data-curve", std::to_string(curve)},
            {"x", Px(x + kScaleWidth + 6)},
            {"y", Px(end)},
            {"dominant-baseline", "middle"}},
           Escaped(curve_labels_[curve]));
    }
    svg_ += "</g>\n";
  }

  // The size of the plot, its runs in `order`.
  [[nodiscard]] PlotSize SizeOf(const std::vector<std::size_t> &order) const {
    PlotSize size;
    size.runs = order.size();
    size.curves = std::max<std::size_t>(1, plot_.curve_values.size());
    size.title = plot_.title.size();
    std::uint64_t on_curve = 0;
    std::uint64_t in_point = 0;
    for (std::size_t i = 0; i < order.size(); ++i) {
      const PlotRun &run = plot_.runs[order[i]];
      const PlotRun *const before = i == 0 ? nullptr : &plot_.runs[order[i - 1]];
      const bool curve = before == nullptr || before->curve != run.curve;
      if (curve || (before->x == 0 ? 0.0 : before->x) != (run.x == 0 ? 0.0 : run.x)) {
        ++size.points;
        on_curve = curve ? 1 : on_curve + 1;
        in_point = 0;
      }
      if (++in_point == 2) ++size.shared;
      size.per_curve = std::max(size.per_curve, on_curve);
    }
    return size;
  }

  const Plot &plot_;
  PlotSize size_;
  Across across_;
  std::vector<std::string> curve_labels_;
  Axis scale_;                // of the colour scale: the least curve value to the greatest
  std::size_t least_ = 0;     // the curve of the least value, with a scale
  std::size_t greatest_ = 0;  // and of the greatest
  std::vector<Panel> panels_;
  bool scientific_ = false;  // every logarithmic axis's labels scientific
  std::string svg_;
};

}  // namespace

std::string Svg(const Plot &plot) { return Picture(plot).Svg(); }
