#include "picture/plot_panels.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

#include "picture/svg_markup.h"
#include "picture/text_width.h"
#include "text/shortest.h"

namespace {

// The program's clamps of a count: the greatest and the least int.
constexpr double kClampHigh = 2147483647.0;
constexpr double kClampLow = -2147483648.0;

// The half-width and the height of a clamped value's mark, pixels.
constexpr double kClampHalfWidth = 4;
constexpr double kClampHeight = 7;
constexpr const char *kNoteColour = "#a02020";

// Points [first, last) of a curve that each have a mean, drawn as one band
// and one line.
using Stretch = std::pair<std::size_t, std::size_t>;

// The stretches of points [begin, end), in order; a point without a
// finite value breaks them.
std::vector<Stretch> Stretches(const std::vector<Point> &points, std::size_t begin,
                               std::size_t end) {
  std::vector<Stretch> stretches;
  // Stretches part where a point has no value: every other point at most.
  stretches.reserve((end - begin + 1) / 2);
  for (std::size_t i = begin; i < end; ++i) {
    if (points[i].count == 0) continue;
    if (stretches.empty() || stretches.back().second != i) {
      stretches.emplace_back(i, i + 1);
    } else {
      stretches.back().second = i + 1;
    }
  }
  return stretches;
}

// The ends [begin, end) of each curve's points, in order.
std::vector<Stretch> CurvesOf(const std::vector<Point> &points) {
  std::vector<Stretch> curves;
  std::size_t begin = 0;
  while (begin < points.size()) {
    std::size_t end = begin;
    while (end < points.size() && points[end].curve == points[begin].curve) ++end;
    curves.emplace_back(begin, end);
    begin = end;
  }
  return curves;
}

// "1 value" or "3 values".
std::string Values(std::size_t count) {
  return std::to_string(count) + (count == 1 ? " value" : " values");
}

}  // namespace

Panel::Panel(const Across &across, const std::vector<PlotRun> &runs,
             const std::vector<std::size_t> &order, std::size_t panel)
    : across_(across), panel_(panel) {
  const Quantity &quantity = kQuantities[panel];
  // Every list made to its size at once, so that the panel holds what
  // PlotBytesAtMost reckons and no vector's doubling besides: the points
  // and the values counted first.
  std::size_t points = 0;
  for (std::size_t i = 0; i < order.size(); ++i) {
    const PlotRun &run = runs[order[i]];
    const PlotRun *const before = i == 0 ? nullptr : &runs[order[i - 1]];
    if (before == nullptr || before->curve != run.curve ||
        (before->x == 0 ? 0.0 : before->x) != (run.x == 0 ? 0.0 : run.x)) {
      ++points;
    }
  }
  points_.reserve(points);
  values_.reserve(order.size() + 2 * points);
  for (const std::size_t index : order) {
    const PlotRun &run = runs[index];
    // 0 and -0 are one place along the axis, and one point.
    const double x = run.x == 0 ? 0.0 : run.x;
    if (points_.empty() || points_.back().curve != run.curve || points_.back().x != x) {
      points_.emplace_back();
      points_.back().x = x;
      points_.back().curve = run.curve;
      points_.back().first = values_.size();
    }
    const double value = run.*quantity.value;
    if (quantity.clamps && value == kClampHigh) {
      ++points_.back().clamped_high;
      ++clamped_high_;
    } else if (quantity.clamps && value == kClampLow) {
      ++points_.back().clamped_low;
      ++clamped_low_;
    } else if (std::isfinite(value)) {
      values_.push_back(value);
      ++points_.back().count;
    } else {
      ++left_out_;
    }
  }
  for (Point &point : points_) MeanAndSpread(point, values_);
  has_values_ = !values_.empty();
  if (!has_values_) return;
  // The axis holds the values and the bands about the means, as far as it
  // can show them: their edges are put after the values for the fit, and
  // taken off again.
  const bool logarithmic = Logarithmic(values_, false);
  const std::size_t values = values_.size();
  for (const Point &point : points_) {
    if (!std::isfinite(point.deviation) || point.deviation == 0) continue;
    for (const double edge : {point.mean - point.deviation, point.mean + point.deviation}) {
      if (std::isfinite(edge) && (!logarithmic || edge > 0)) values_.push_back(edge);
    }
  }
  y_ = FitAxis(values_, logarithmic, kMostYTicks, quantity.whole);
  values_.resize(values);
  // Only the values drawn as dots are kept until the panel is written: the
  // three panels' values of a million runs would otherwise be held at once.
  std::size_t dotted_values = 0;
  for (const Point &point : points_) {
    if (point.count >= 2) dotted_values += std::min(point.count, kMostDots);
  }
  std::vector<double> dots;
  dots.reserve(dotted_values);
  dots_first_.reserve(points_.size() + 1);
  for (const Point &point : points_) {
    dots_first_.push_back(dots.size());
    if (point.count < 2) continue;
    const std::vector<double> dotted = Dotted(point, values_);
    dots.insert(dots.end(), dotted.begin(), dotted.end());
  }
  dots_first_.push_back(dots.size());
  values_ = std::move(dots);
  // Labels closer than a line apart lose every other one (the ends kept
  // where they can be): a panel's height holds the few marks FitAxis makes.
  const double line = kLineHeight * kFontSize;
  double last_labelled = -1e9;
  for (Tick &tick : y_.ticks) {
    if (tick.label.empty()) continue;
    const double at = YPixel(tick.value);
    if (std::fabs(at - last_labelled) < line) {
      tick.label.clear();
    } else {
      last_labelled = at;
    }
  }
}

double Panel::WidestLabel() const {
  double widest = 0;
  for (const Tick &tick : y_.ticks) widest = std::max(widest, TextWidth(tick.label, kFontSize));
  return widest;
}

double Panel::YPixel(double value) const {
  return PanelTop(panel_) + kPanelHeight - Inset(y_.Place(value)) * kPanelHeight;
}

void Panel::Write(std::string &svg) const {
  const Quantity &quantity = kQuantities[panel_];
  const double top = PanelTop(panel_);
  const double bottom = top + kPanelHeight;
  Tag(svg, "g", {{"class", "panel"}, {"data-quantity", quantity.key}}, ">\n");
  Frame(svg, top, bottom);
  Name(svg, top);
  if (!has_values_) {
    Text(svg,
         {{"class", "empty"},
          {"x", Px(across_.left + across_.Width() / 2)},
          {"y", Px(top + kPanelHeight / 2)},
          {"text-anchor", "middle"},
          {"fill", "#555555"}},
         clamped_high_ + clamped_low_ > 0 ? "only clamped values" : "no finite values");
  } else {
    YAxis(svg, top);
    // Beneath the curves: a mean at the axis's end stays in sight.
    Clamps(svg, top, bottom);
    // The faint layers first, so that no run's dot hides another curve's
    // mean: every band, then every curve's dots, then the lines and means.
    Bands(svg);
    for (const auto &[begin, end] : CurvesOf(points_)) Dots(svg, begin, end);
    for (const auto &[begin, end] : CurvesOf(points_)) Curve(svg, begin, end);
  }
  if (!has_values_) Clamps(svg, top, bottom);
  Under(svg, bottom);
  svg += "</g>\n";
}

// The panel's frame from `top` to `bottom`, and the vertical lines of the
// shared axis's marks across it.
void Panel::Frame(std::string &svg, double top, double bottom) const {
  Tag(svg, "rect",
      {{"class", "frame"},
       {"x", Px(across_.left)},
       {"y", Px(top)},
       {"width", Px(across_.Width())},
       {"height", Px(kPanelHeight)},
       {"fill", "none"},
       {"stroke", "#888888"}});
  for (const Tick &tick : across_.x.ticks) {
    const std::string x = Px(across_.XPixel(tick.value));
    Tag(svg, "line",
        {{"x1", x}, {"y1", Px(top)}, {"x2", x}, {"y2", Px(bottom)}, {"stroke", "#e4e4e4"}});
  }
}

// The quantity's name, upright along the left edge: there whether or not
// the panel has values to draw.
void Panel::Name(std::string &svg, double top) const {
  const double x = kEdge + kLineHeight * kNameFontSize / 2;
  const std::string middle = Px(top + kPanelHeight / 2);
  Text(svg,
       {{"class", "name"},
        {"x", Px(x)},
        {"y", middle},
        {"font-size", Px(kNameFontSize)},
        {"text-anchor", "middle"},
        {"dominant-baseline", "middle"},
        {"transform", "rotate(-90 " + Px(x) + " " + middle + ")"}},
       kQuantities[panel_].name);
}

// The vertical axis: its ticks with their lines across the panel and
// their labels, and its note above the panel's right end.
void Panel::YAxis(std::string &svg, double top) const {
  const Quantity &quantity = kQuantities[panel_];
  Tag(svg, "g",
      {{"class", "axis"},
       {"data-axis", quantity.key},
       {"data-scale", y_.logarithmic ? "log" : "linear"}},
      ">\n");
  for (const Tick &tick : y_.ticks) {
    const std::string at = Px(YPixel(tick.value));
    Tag(svg, "g", {{"class", "tick"}, {"data-value", ShortestForm(tick.value)}}, ">");
    Tag(svg, "line",
        {{"x1", Px(across_.left)},
         {"y1", at},
         {"x2", Px(across_.right)},
         {"y2", at},
         {"stroke", "#e4e4e4"}},
        "/>");
    Tag(svg, "line",
        {{"x1", Px(across_.left - kTickLength)},
         {"y1", at},
         {"x2", Px(across_.left)},
         {"y2", at},
         {"stroke", "#444444"}},
        "/>");
    if (!tick.label.empty()) {
      Text(svg,
           {{"x", Px(across_.left - kTickLength - 3)},
            {"y", at},
            {"text-anchor", "end"},
            {"dominant-baseline", "middle"}},
           Escaped(tick.label), "");
    }
    svg += "</g>\n";
  }
  if (!y_.note.empty()) {
    Text(svg,
         {{"class", "note"}, {"x", Px(across_.right)}, {"y", Px(top - 5)}, {"text-anchor", "end"}},
         Escaped(y_.note));
  }
  svg += "</g>\n";
}

// The line under the panel saying how many values were not finite and how
// many clamped; the last panel's goes below the horizontal axis.
void Panel::Under(std::string &svg, double bottom) const {
  std::string line;
  if (left_out_ > 0) line = Values(left_out_) + " left out: not finite (NaN or infinite)";
  if (clamped_high_ + clamped_low_ > 0) {
    if (!line.empty()) line += "; ";
    std::string clamped;
    if (clamped_high_ > 0) clamped = Values(clamped_high_) + " at 2147483647 (\u25B2)";
    if (clamped_low_ > 0) {
      clamped += (clamped.empty() ? Values(clamped_low_) : " and " + std::to_string(clamped_low_)) +
                 " at -2147483648 (\u25BC)";
    }
    line += clamped + ", the program's clamp, marked at the edge";
  }
  if (line.empty()) return;
  const bool last = panel_ + 1 == std::size(kQuantities);
  constexpr double kBelowPanel = 14;
  constexpr double kBelowAxis = 54;  // below the horizontal axis's labels and name
  Text(svg,
       {{"class", "left-out"},
        {"x", Px(across_.left)},
        {"y", Px(bottom + (last ? kBelowAxis : kBelowPanel))},
        {"fill", kNoteColour}},
       line);
}

// A mark for each point with values at a clamp: a triangle at the top
// edge pointing up for 2147483647, at the bottom pointing down for
// -2147483648, in the curve's colour, outlined so that it stands apart from
// the means.
void Panel::Clamps(std::string &svg, double top, double bottom) const {
  for (const Point &point : points_) {
    for (const bool high : {true, false}) {
      if ((high ? point.clamped_high : point.clamped_low) == 0) continue;
      const double x = across_.XPixel(point.x);
      const double edge = high ? top : bottom;
      const double tip = high ? edge + 1 : edge - 1;
      const double base = high ? tip + kClampHeight : tip - kClampHeight;
      const std::string corners = Px(x - kClampHalfWidth) + "," + Px(base) + " " +
                                  Px(x + kClampHalfWidth) + "," + Px(base) + " " + Px(x) + "," +
                                  Px(tip);
      Tag(svg, "polygon",
          {{"class", "clamped"},
           {"data-x", ShortestForm(point.x)},
           {"data-y", high ? "2147483647" : "-2147483648"},
           {"points", corners},
           {"fill", across_.colours[point.curve]},
           {"stroke", "#000000"},
           {"stroke-width", "0.8"}});
    }
  }
}

// Every curve's bands in one layer whose opacity applies once, so that
// bands over each other do not darken to a block.
void Panel::Bands(std::string &svg) const {
  const auto spread = [&](std::size_t i) {
    return std::isfinite(points_[i].deviation) ? points_[i].deviation : 0.0;
  };
  // Some band is drawn when some point with a value has a spread: the
  // layer is opened only then, and the bands go straight into `svg`.
  bool some = false;
  for (std::size_t i = 0; i < points_.size() && !some; ++i) {
    some = points_[i].count > 0 && spread(i) > 0;
  }
  if (!some) return;
  std::string &bands = svg;
  Tag(svg, "g", {{"class", "bands"}, {"opacity", Px(kBandOpacity)}}, ">\n");
  for (const auto &[begin, end] : CurvesOf(points_)) {
    const std::string &colour = across_.colours[points_[begin].curve];
    for (const auto &[first, last] : Stretches(points_, begin, end)) {
      bool any = false;
      for (std::size_t i = first; i < last; ++i) any = any || spread(i) > 0;
      if (!any) continue;
      // A single point's band is a short upright bar, as wide as its mean's mark.
      if (last - first == 1) {
        const std::string x = Px(across_.XPixel(points_[first].x));
        Tag(bands, "line",
            {{"class", "band"},
             {"x1", x},
             {"y1", Px(YPixel(points_[first].mean + spread(first)))},
             {"x2", x},
             {"y2", Px(YPixel(points_[first].mean - spread(first)))},
             {"stroke", colour},
             {"stroke-width", Px(2 * kMeanRadius)}});
        continue;
      }
      std::string path;
      path.reserve((last - first) * kBandBytes + 8);
      const auto to = [&](std::size_t i, double value) {
        path += path.empty() ? "M" : " L";
        path += Px(across_.XPixel(points_[i].x));
        path += ',';
        path += Px(YPixel(value));
      };
      for (std::size_t i = first; i < last; ++i) to(i, points_[i].mean + spread(i));
      for (std::size_t i = last; i-- > first;) to(i, points_[i].mean - spread(i));
      path += " Z";
      Tag(bands, "path", {{"class", "band"}, {"d", std::move(path)}, {"fill", colour}});
    }
  }
  svg += "</g>\n";
}

// The faint dots of the runs of the points [begin, end) of one curve that
// have several.
void Panel::Dots(std::string &svg, std::size_t begin, std::size_t end) const {
  const std::size_t curve = points_[begin].curve;
  const std::string &colour = across_.colours[curve];
  bool any = false;
  for (std::size_t i = begin; i < end; ++i) any = any || points_[i].count >= 2;
  if (!any) return;
  Tag(svg, "g", {{"class", "runs"}, {"data-curve", std::to_string(curve)}}, ">\n");
  for (std::size_t i = begin; i < end; ++i) {
    if (points_[i].count < 2) continue;
    const std::string x = Px(across_.XPixel(points_[i].x));
    for (std::size_t dot = dots_first_[i]; dot < dots_first_[i + 1]; ++dot) {
      const double value = values_[dot];
      Tag(svg, "circle",
          {{"class", "run"},
           {"data-x", ShortestForm(points_[i].x)},
           {"data-y", ShortestForm(value)},
           {"cx", x},
           {"cy", Px(YPixel(value))},
           {"r", Px(kRunRadius)},
           {"fill", colour},
           {"fill-opacity", Px(kRunOpacity)}});
    }
  }
  svg += "</g>\n";
}

// The curve of points [begin, end), all of one curve: its line and its
// means, the line broken where a point has no finite value.
void Panel::Curve(std::string &svg, std::size_t begin, std::size_t end) const {
  const std::size_t curve = points_[begin].curve;
  const std::string &colour = across_.colours[curve];
  Tag(svg, "g", {{"class", "curve"}, {"data-curve", std::to_string(curve)}}, ">\n");
  const std::vector<Stretch> stretches = Stretches(points_, begin, end);
  // The line through the means of each stretch; none for a stretch of one.
  for (const auto &[first, last] : stretches) {
    if (last - first < 2) continue;
    std::string line;
    line.reserve((last - first) * kLineBytes);
    for (std::size_t i = first; i < last; ++i) {
      if (i > first) line += ' ';
      line += Px(across_.XPixel(points_[i].x));
      line += ',';
      line += Px(YPixel(points_[i].mean));
    }
    Tag(svg, "polyline",
        {{"class", "line"},
         {"points", std::move(line)},
         {"fill", "none"},
         {"stroke", colour},
         {"stroke-width", "1.5"},
         {"stroke-dasharray", across_.dashes[curve]}});
  }
  if (end - begin <= kMostMeanMarks) {
    for (std::size_t i = begin; i < end; ++i) {
      if (points_[i].count == 0) continue;
      Tag(svg, "circle",
          {{"class", "mean"},
           {"data-x", ShortestForm(points_[i].x)},
           {"data-y", ShortestForm(points_[i].mean)},
           {"cx", Px(across_.XPixel(points_[i].x))},
           {"cy", Px(YPixel(points_[i].mean))},
           {"r", Px(kMeanRadius)},
           {"fill", colour}});
    }
  }
  svg += "</g>\n";
}
