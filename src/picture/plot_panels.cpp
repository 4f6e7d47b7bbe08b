#include "picture/plot_panels.h"

#include <cmath>
#include <iterator>
#include <utility>

#include "picture/axis.h"
#include "picture/plot_points.h"
#include "picture/svg_markup.h"

namespace {

// A curve of more points than this shows its means by its line alone:
// their marks would only run together.
constexpr std::size_t kMostMeanMarks = 500;

// Points [first, last) of a curve that each have a mean, drawn as one band
// and one line.
using Stretch = std::pair<std::size_t, std::size_t>;

// The stretches of points [begin, end), in order; a point without a
// finite value breaks them.
std::vector<Stretch> Stretches(const std::vector<Point> &points, std::size_t begin,
                               std::size_t end) {
  std::vector<Stretch> stretches;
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

// One panel as it is written.
class PanelWriter {
 public:
  PanelWriter(std::string &svg, const Across &across, const std::vector<PlotRun> &runs,
              const std::vector<std::size_t> &order)
      : svg_(svg), across_(across), runs_(runs), order_(order) {}

  void Panel(std::size_t panel) {
    const Quantity &quantity = kQuantities[panel];
    std::size_t left_out = 0;
    const std::vector<Point> points = Points(quantity, values_, left_out);
    const double top = PanelTop(panel);
    const double bottom = top + kPanelHeight;
    Tag(svg_, "g", {{"class", "panel"}, {"data-quantity", quantity.key}}, ">\n");
    Frame(top, bottom);
    if (values_.empty()) {
      Text(svg_,
           {{"x", Px(kLeft + across_.Width() / 2)},
            {"y", Px(top + kPanelHeight / 2)},
            {"text-anchor", "middle"},
            {"fill", "#555555"}},
           "no finite values");
    } else {
      const Axis y = YAxisFit(quantity, points);
      const auto pixel = [&](double value) {
        return bottom - Inset(y.Place(value)) * kPanelHeight;
      };
      YAxis(quantity, y, pixel, top);
      Curves(points, pixel);
    }
    if (left_out > 0) LeftOut(panel, bottom, left_out);
    svg_ += "</g>\n";
  }

 private:
  // The panel's frame from `top` to `bottom`, and the vertical lines of
  // the shared axis's marks across it.
  void Frame(double top, double bottom) {
    Tag(svg_, "rect",
        {{"class", "frame"},
         {"x", Px(kLeft)},
         {"y", Px(top)},
         {"width", Px(across_.Width())},
         {"height", Px(kPanelHeight)},
         {"fill", "none"},
         {"stroke", "#888888"}});
    for (const Tick &tick : across_.x.ticks) {
      const std::string x = Px(across_.XPixel(tick.value));
      Tag(svg_, "line",
          {{"x1", x}, {"y1", Px(top)}, {"x2", x}, {"y2", Px(bottom)}, {"stroke", "#e4e4e4"}});
    }
  }

  // The vertical axis of `quantity` for the panel's values (values_, not
  // empty) and the bands about the means of `points`, as far as the axis
  // can show them.
  [[nodiscard]] Axis YAxisFit(const Quantity &quantity, const std::vector<Point> &points) const {
    const bool logarithmic = Logarithmic(values_, false);
    std::vector<double> values = values_;
    for (const Point &point : points) {
      if (!std::isfinite(point.deviation) || point.deviation == 0) continue;
      for (const double edge : {point.mean - point.deviation, point.mean + point.deviation}) {
        if (std::isfinite(edge) && (!logarithmic || edge > 0)) values.push_back(edge);
      }
    }
    return FitAxis(values, logarithmic, kMostYTicks, quantity.whole);
  }

  // The line under panel `panel` saying that `left_out` values (at least
  // one) were not finite; the last panel's goes below the axis.
  void LeftOut(std::size_t panel, double bottom, std::size_t left_out) {
    const bool last = panel + 1 == std::size(kQuantities);
    const double under = bottom + (last ? 50 : 15);
    Text(svg_, {{"class", "left-out"}, {"x", Px(kLeft)}, {"y", Px(under)}, {"fill", "#a02020"}},
         std::to_string(left_out) + (left_out == 1 ? " value" : " values") +
             " left out: not finite (NaN or infinite)");
  }

  // The points of one panel, by curve, then by x, their finite values in
  // `values`; `left_out` counts those that are not finite.
  [[nodiscard]] std::vector<Point> Points(const Quantity &quantity, std::vector<double> &values,
                                          std::size_t &left_out) const {
    std::vector<Point> points;
    values.clear();
    left_out = 0;
    for (const std::size_t index : order_) {
      const PlotRun &run = runs_[index];
      if (points.empty() || points.back().curve != run.curve || points.back().x != run.x) {
        points.emplace_back();
        points.back().x = run.x;
        points.back().curve = run.curve;
        points.back().first = values.size();
      }
      const double value = run.*quantity.value;
      if (std::isfinite(value)) {
        values.push_back(value);
        ++points.back().count;
      } else {
        ++left_out;
      }
    }
    for (Point &point : points) MeanAndSpread(point, values);
    return points;
  }

  // The vertical axis `y` of `quantity`, placed by `pixel`: its ticks with
  // their lines across the panel and their labels, and the quantity's name.
  template <class Pixel>
  void YAxis(const Quantity &quantity, const Axis &y, Pixel pixel, double top) {
    Tag(svg_, "g",
        {{"class", "axis"},
         {"data-axis", quantity.key},
         {"data-scale", y.logarithmic ? "log" : "linear"}},
        ">\n");
    for (const Tick &tick : y.ticks) {
      const std::string at = Px(pixel(tick.value));
      Tag(svg_, "g", {{"class", "tick"}, {"data-value", Shortest(tick.value)}}, ">");
      Tag(svg_, "line",
          {{"x1", Px(kLeft)},
           {"y1", at},
           {"x2", Px(across_.right)},
           {"y2", at},
           {"stroke", "#e4e4e4"}},
          "/>");
      Tag(svg_, "line",
          {{"x1", Px(kLeft - kTickLength)},
           {"y1", at},
           {"x2", Px(kLeft)},
           {"y2", at},
           {"stroke", "#444444"}},
          "/>");
      if (!tick.label.empty()) {
        Text(svg_,
             {{"x", Px(kLeft - kTickLength - 3)},
              {"y", at},
              {"text-anchor", "end"},
              {"dominant-baseline", "middle"}},
             Escaped(tick.label), "");
      }
      svg_ += "</g>\n";
    }
    constexpr double kNameX = 16;
    const std::string middle = Px(top + kPanelHeight / 2);
    Text(svg_,
         {{"class", "name"},
          {"x", Px(kNameX)},
          {"y", middle},
          {"font-size", Px(kNameFontSize)},
          {"text-anchor", "middle"},
          {"dominant-baseline", "middle"},
          {"transform", "rotate(-90 " + Px(kNameX) + " " + middle + ")"}},
         quantity.name);
    svg_ += "</g>\n";
  }

  // Each curve, the points of one after another's.
  template <class Pixel>
  void Curves(const std::vector<Point> &points, Pixel pixel) {
    std::size_t begin = 0;
    while (begin < points.size()) {
      std::size_t end = begin;
      while (end < points.size() && points[end].curve == points[begin].curve) ++end;
      Curve(points, begin, end, pixel);
      begin = end;
    }
  }

  // The curve of points [begin, end), all of one curve: its bands, its
  // runs' dots, its line and its means, the line broken where a point has
  // no finite value.
  template <class Pixel>
  void Curve(const std::vector<Point> &points, std::size_t begin, std::size_t end, Pixel pixel) {
    const std::size_t curve = points[begin].curve;
    const std::string colour = Colour(curve);
    Tag(svg_, "g", {{"class", "curve"}, {"data-curve", std::to_string(curve)}}, ">\n");
    const std::vector<Stretch> stretches = Stretches(points, begin, end);
    for (const auto &[first, last] : stretches) Band(points, first, last, pixel, colour);
    Dots(points, begin, end, pixel, colour);
    for (const auto &[first, last] : stretches) Line(points, first, last, pixel, curve);
    if (end - begin <= kMostMeanMarks) Means(points, begin, end, pixel, colour);
    svg_ += "</g>\n";
  }

  // The faint dots of the runs of points [begin, end) that have several.
  template <class Pixel>
  void Dots(const std::vector<Point> &points, std::size_t begin, std::size_t end, Pixel pixel,
            const std::string &colour) {
    for (std::size_t i = begin; i < end; ++i) {
      if (points[i].count < 2) continue;
      const std::string x = Px(across_.XPixel(points[i].x));
      for (const double value : Dotted(points[i], values_)) {
        Tag(svg_, "circle",
            {{"class", "run"},
             {"data-x", Shortest(points[i].x)},
             {"data-y", Shortest(value)},
             {"cx", x},
             {"cy", Px(pixel(value))},
             {"r", Px(kRunRadius)},
             {"fill", colour},
             {"fill-opacity", Px(kRunOpacity)}});
      }
    }
  }

  // The line through the means of the stretch [first, last) of `curve`;
  // none for a stretch of one point.
  template <class Pixel>
  void Line(const std::vector<Point> &points, std::size_t first, std::size_t last, Pixel pixel,
            std::size_t curve) {
    if (last - first < 2) return;
    std::string line;
    for (std::size_t i = first; i < last; ++i) {
      if (i > first) line += ' ';
      line += Px(across_.XPixel(points[i].x));
      line += ',';
      line += Px(pixel(points[i].mean));
    }
    Tag(svg_, "polyline",
        {{"class", "line"},
         {"points", line},
         {"fill", "none"},
         {"stroke", Colour(curve)},
         {"stroke-width", "1.5"},
         {"stroke-dasharray", DashOf(curve)}});
  }

  // The marks of the means of points [begin, end) that have one.
  template <class Pixel>
  void Means(const std::vector<Point> &points, std::size_t begin, std::size_t end, Pixel pixel,
             const std::string &colour) {
    for (std::size_t i = begin; i < end; ++i) {
      if (points[i].count == 0) continue;
      Tag(svg_, "circle",
          {{"class", "mean"},
           {"data-x", Shortest(points[i].x)},
           {"data-y", Shortest(points[i].mean)},
           {"cx", Px(across_.XPixel(points[i].x))},
           {"cy", Px(pixel(points[i].mean))},
           {"r", Px(kMeanRadius)},
           {"fill", colour}});
    }
  }

  // The band of one standard deviation about the means of points
  // [first, last), where any of them has a deviation; a point of one value
  // has none, and the band narrows to its mean there.
  template <class Pixel>
  void Band(const std::vector<Point> &points, std::size_t first, std::size_t last, Pixel pixel,
            const std::string &colour) {
    const auto spread = [&](std::size_t i) {
      return std::isfinite(points[i].deviation) ? points[i].deviation : 0.0;
    };
    bool any = false;
    for (std::size_t i = first; i < last; ++i) any = any || spread(i) > 0;
    if (!any) return;
    // A single point's band is a short upright bar, as wide as its mean's mark.
    if (last - first == 1) {
      const std::string x = Px(across_.XPixel(points[first].x));
      Tag(svg_, "line",
          {{"class", "band"},
           {"x1", x},
           {"y1", Px(pixel(points[first].mean + spread(first)))},
           {"x2", x},
           {"y2", Px(pixel(points[first].mean - spread(first)))},
           {"stroke", colour},
           {"stroke-opacity", Px(2 * kBandOpacity)},
           {"stroke-width", Px(2 * kMeanRadius)}});
      return;
    }
    std::string path;
    const auto to = [&](std::size_t i, double value) {
      path += path.empty() ? "M" : " L";
      path += Px(across_.XPixel(points[i].x));
      path += ',';
      path += Px(pixel(value));
    };
    for (std::size_t i = first; i < last; ++i) to(i, points[i].mean + spread(i));
    for (std::size_t i = last; i-- > first;) to(i, points[i].mean - spread(i));
    Tag(svg_, "path",
        {{"class", "band"},
         {"d", path + " Z"},
         {"fill", colour},
         {"fill-opacity", Px(kBandOpacity)},
         {"stroke", "none"}});
  }

  std::string &svg_;
  const Across &across_;
  const std::vector<PlotRun> &runs_;
  const std::vector<std::size_t> &order_;  // of the runs, by curve and x
  std::vector<double> values_;             // the panel's finite values, by point
};

}  // namespace

void Panel(std::string &svg, const Across &across, const std::vector<PlotRun> &runs,
           const std::vector<std::size_t> &order, std::size_t panel) {
  PanelWriter(svg, across, runs, order).Panel(panel);
}
