#include "picture/plot.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <numeric>
#include <string>
#include <vector>

#include "picture/axis.h"
#include "picture/plot_layout.h"
#include "picture/plot_panels.h"
#include "picture/svg_markup.h"

namespace {

// The picture as it is written.
class Picture {
 public:
  explicit Picture(const Plot &plot) : plot_(plot) {
    across_.right = plot.curve_values.empty() ? kRightAlone : kRightLegend;
    // The runs by curve, then by x, each point's in the order they came.
    order_.resize(plot.runs.size());
    std::iota(order_.begin(), order_.end(), std::size_t{0});
    std::stable_sort(order_.begin(), order_.end(), [&](std::size_t i, std::size_t k) {
      const PlotRun &one = plot.runs[i];
      const PlotRun &other = plot.runs[k];
      return one.curve != other.curve ? one.curve < other.curve : one.x < other.x;
    });
    FitX();
  }

  std::string Svg() {
    svg_ = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    const std::string width = std::to_string(kPlotWidth);
    const std::string height = std::to_string(kPlotHeight);
    Tag(svg_, "svg",
        {{"xmlns", "http://www.w3.org/2000/svg"},
         {"width", width},
         {"height", height},
         {"viewBox", "0 0 " + width + " " + height},
         {"font-family", "sans-serif"},
         {"font-size", Px(kFontSize)}},
        ">\n");
    svg_ += "<title>" + Escaped(plot_.title) + "</title>\n";
    Tag(svg_, "rect", {{"width", "100%"}, {"height", "100%"}, {"fill", "#ffffff"}});
    Title();
    for (std::size_t panel = 0; panel < std::size(kQuantities); ++panel)
      Panel(svg_, across_, plot_.runs, order_, panel);
    XAxis();
    Legend();
    svg_ += "</svg>\n";
    return svg_;
  }

 private:
  // The x axis: its marks as many as their labels leave room for.
  void FitX() {
    std::vector<double> xs;
    for (const PlotRun &run : plot_.runs) xs.push_back(run.x);
    if (xs.empty()) return;
    const bool logarithmic = Logarithmic(xs, plot_.x_geometric);
    for (std::size_t most = kMostXTicks; most >= 2; --most) {
      across_.x = FitAxis(xs, logarithmic, most, plot_.x_whole);
      std::size_t widest = 0;
      for (const Tick &tick : across_.x.ticks) widest = std::max(widest, tick.label.size());
      const double room = static_cast<double>(widest + 2) * kCharacterWidth * kFontSize;
      if (room * static_cast<double>(across_.x.ticks.size()) <= across_.Width()) break;
    }
  }

  void Title() {
    std::vector<std::string> characters = Characters(plot_.title);
    // Cut with an ellipsis where it would not fit; <title> holds it whole.
    constexpr double kMargin = 12;
    const auto fits =
        static_cast<std::size_t>((kPlotWidth - 2 * kMargin) / (kCharacterWidth * kTitleFontSize));
    if (characters.size() > fits) {
      characters.resize(fits - 1);
      characters.emplace_back("\xE2\x80\xA6");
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
      Tag(svg_, "g", {{"class", "tick"}, {"data-value", Shortest(tick.value)}}, ">");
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
    Text(svg_,
         {{"class", "name"},
          {"x", Px(kLeft + across_.Width() / 2)},
          {"y", Px(bottom + kTickLength + kFontSize + 20)},
          {"font-size", Px(kNameFontSize)},
          {"text-anchor", "middle"}},
         Escaped(plot_.x_name));
    svg_ += "</g>\n";
  }

  void Legend() {
    if (plot_.curve_values.empty()) return;
    const double x = across_.right + 18;
    // Entries below its name, as many as the panels' height holds.
    constexpr double kLine = 16;
    const auto room = static_cast<std::size_t>((PanelsBottom() - kTop) / kLine) - 1;
    const std::size_t curves = plot_.curve_values.size();
    const std::size_t shown = curves <= room ? curves : room - 1;
    const auto line_y = [&](std::size_t line) {
      return kTop + 10 + static_cast<double>(line) * kLine;
    };
    Tag(svg_, "g", {{"class", "legend"}}, ">\n");
    Text(svg_, {{"x", Px(x)}, {"y", Px(line_y(0))}, {"font-size", Px(kNameFontSize)}},
         Escaped(plot_.curve_name));
    for (std::size_t curve = 0; curve < shown; ++curve) {
      const std::string y = Px(line_y(curve + 1) - 4);
      const std::string colour = Colour(curve);
      Tag(svg_, "g", {{"class", "entry"}, {"data-curve", std::to_string(curve)}}, ">");
      Tag(svg_, "line",
          {{"x1", Px(x)},
           {"y1", y},
           {"x2", Px(x + 22)},
           {"y2", y},
           {"stroke", colour},
           {"stroke-width", "1.5"},
           {"stroke-dasharray", DashOf(curve)}},
          "/>");
      Tag(svg_, "circle", {{"cx", Px(x + 11)}, {"cy", y}, {"r", Px(kMeanRadius)}, {"fill", colour}},
          "/>");
      Text(svg_, {{"x", Px(x + 28)}, {"y", Px(line_y(curve + 1))}},
           Escaped(Shortest(plot_.curve_values[curve])), "");
      svg_ += "</g>\n";
    }
    if (shown < curves) {
      Text(svg_, {{"x", Px(x)}, {"y", Px(line_y(shown + 1))}},
           "and " + std::to_string(curves - shown) + " more");
    }
    svg_ += "</g>\n";
  }

  const Plot &plot_;
  Across across_;
  std::vector<std::size_t> order_;  // of the runs, by curve and x
  std::string svg_;
};

}  // namespace

std::string Svg(const Plot &plot) { return Picture(plot).Svg(); }
