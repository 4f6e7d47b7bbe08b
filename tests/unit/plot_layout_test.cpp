// The picture's layout: legends and colour scales, panels without values,
// clamped counts, and texts kept inside the picture by their measured
// widths (the browser test measures them as drawn).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "picture/plot.h"
#include "picture/text_width.h"
#include "support/svg.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A plot along "count" of `runs`, with a curve for each of `curves` along "b".
Plot PlotOf(std::vector<PlotRun> runs, std::vector<double> curves = {}) {
  Plot plot;
  plot.title = "perfektgas 1,2,3 1 1 1";
  plot.x_name = "count";
  plot.x_whole = true;
  plot.runs = std::move(runs);
  if (!curves.empty()) {
    plot.curve_name = "b";
    plot.curve_values = std::move(curves);
  }
  return plot;
}

// Two runs of each of `curves` curves at counts 1 and 2.
Plot Curves(std::size_t curves) {
  std::vector<PlotRun> runs;
  std::vector<double> values;
  for (std::size_t curve = 0; curve < curves; ++curve) {
    const auto at = static_cast<double>(curve);
    values.push_back(0.5 * at);
    runs.push_back({1, curve, 10 + at, 300 + at, 5 + at});
    runs.push_back({2, curve, 20 + at, 310 + at, 7 + at});
  }
  return PlotOf(runs, values);
}

const Element &Panel(const Element &svg, const std::string &quantity) {
  return svg.One("g", "panel", "data-quantity", quantity);
}

// The left and right ends of `text` as drawn at its x with its anchor, by
// the widths the picture measures with.
std::pair<double, double> Across(const Element &text) {
  const double size = text.Get("font-size").empty() ? 11 : text.Number("font-size");
  const double width = TextWidth(text.text, size);
  const double x = text.Number("x");
  const std::string anchor = text.Get("text-anchor");
  if (anchor == "end") return {x - width, x};
  if (anchor == "middle") return {x - width / 2, x + width / 2};
  return {x, x + width};
}

TEST(PlotLayoutTest, UpToTwelveCurvesALegendNamesEachInColumnsOfEight) {
  for (const std::size_t curves : {1U, 8U, 9U, 12U}) {
    SCOPED_TRACE(curves);
    const Element svg = ParseSvg(Svg(Curves(curves)));
    const auto entries = svg.One("g", "legend", "class", "legend").All("g", "entry");
    ASSERT_EQ(entries.size(), curves);
    std::set<std::string> colours;
    std::set<std::string> columns;
    for (std::size_t curve = 0; curve < curves; ++curve) {
      const Element &entry = *entries[curve];
      EXPECT_EQ(entry.Get("data-curve"), std::to_string(curve));
      // 0, 0.5, 1, 1.5, ...
      EXPECT_EQ(entry.children.at(2).text,
                curve % 2 == 0 ? std::to_string(curve / 2) : std::to_string(curve / 2) + ".5");
      colours.insert(entry.children.at(1).Get("fill") +
                     entry.children.at(0).Get("stroke-dasharray"));
      columns.insert(entry.children.at(0).Get("x1"));
      EXPECT_EQ(Panel(svg, "pressure")
                    .One("g", "curve", "data-curve", std::to_string(curve))
                    .All("circle", "mean")
                    .at(0)
                    ->Get("fill"),
                entry.children.at(1).Get("fill"));
    }
    EXPECT_EQ(colours.size(), curves) << "each curve its colour and dash";
    EXPECT_EQ(columns.size(), curves <= 8 ? 1U : 2U);
    // Columns filled evenly: 9 curves as 5 and 4.
    if (curves == 9) {
      EXPECT_EQ(entries[4]->children.at(0).Get("x1"), entries[0]->children.at(0).Get("x1"));
      EXPECT_NE(entries[5]->children.at(0).Get("x1"), entries[0]->children.at(0).Get("x1"));
    }
    EXPECT_TRUE(svg.All("g", "scale").empty());
  }
}

TEST(PlotLayoutTest, PastTwelveCurvesAColourScaleFromTheLeastValueToTheGreatest) {
  for (const std::size_t curves : {13U, 40U}) {
    SCOPED_TRACE(curves);
    const Element svg = ParseSvg(Svg(Curves(curves)));
    EXPECT_TRUE(svg.All("g", "legend").empty());
    const Element &scale = svg.One("g", "scale", "class", "scale");
    const auto ends = scale.All("text", "end");
    ASSERT_EQ(ends.size(), 2U);
    // The greatest at the top, then the least: 0.5 times the last curve's index.
    const double greatest = 0.5 * static_cast<double>(curves - 1);
    EXPECT_EQ(ends[0]->text, (curves - 1) % 2 == 0 ? std::to_string(curves / 2)
                                                   : std::to_string((curves - 1) / 2) + ".5");
    EXPECT_EQ(ends[1]->text, "0");
    EXPECT_LT(ends[0]->Number("y"), ends[1]->Number("y"));
    // A mark on the bar for each curve, at its share of the way up.
    const auto marks = scale.All("line", "entry");
    ASSERT_EQ(marks.size(), curves);
    const double bottom = ends[1]->Number("y");
    const double top = ends[0]->Number("y");
    std::set<std::string> colours;
    for (std::size_t curve = 0; curve < curves; ++curve) {
      const double share = 0.5 * static_cast<double>(curve) / greatest;
      EXPECT_NEAR(marks[curve]->Number("y1"), bottom + share * (top - bottom), 0.006);
      colours.insert(Panel(svg, "strokes")
                         .One("g", "curve", "data-curve", std::to_string(curve))
                         .All("circle", "mean")
                         .at(0)
                         ->Get("fill"));
    }
    // Neighbouring values may round to one colour among 40; most differ.
    EXPECT_GE(colours.size(), curves * 3 / 4);
  }
}

// Once one logarithmic axis needs the scientific form (the pressure's
// 1e6), every logarithmic axis uses it: a decade reads alike on every
// axis. The legend names the curves' values as given.
TEST(PlotLayoutTest, EveryLogarithmicAxisWritesItsDecadesInOneNotation) {
  Plot plot = PlotOf(
      {{0.1, 0, 1e6, 300, 5}, {10, 0, 10, 300, 6}, {0.1, 1, 1e5, 300, 7}, {10, 1, 1, 300, 8}},
      {1, 100});
  plot.x_geometric = true;
  const auto x_labels = [](const Element &svg) {
    std::vector<std::string> labels;
    for (const Element *tick : svg.One("g", "axis", "data-axis", "x").All("g", "tick")) {
      if (tick->children.size() > 1) labels.push_back(tick->children.at(1).text);
    }
    return labels;
  };
  const Element svg = ParseSvg(Svg(plot));
  EXPECT_EQ(x_labels(svg),
            (std::vector<std::string>{"1e-1", "2e-1", "5e-1", "1e0", "2e0", "5e0", "1e1"}));
  const auto entries = svg.One("g", "legend", "class", "legend").All("g", "entry");
  ASSERT_EQ(entries.size(), 2U);
  EXPECT_EQ(entries[1]->children.at(2).text, "100");
  // Without an axis that needs it, all plain.
  plot.runs[0].pressure = 1000;
  plot.runs[2].pressure = 100;
  EXPECT_EQ(x_labels(ParseSvg(Svg(plot))),
            (std::vector<std::string>{"0.1", "0.2", "0.5", "1", "2", "5", "10"}));
}

TEST(PlotLayoutTest, EveryPanelIsNamedAlsoWithoutAFiniteValue) {
  const Element svg = ParseSvg(Svg(PlotOf({{1, 0, kNaN, kNaN, 5}, {2, 0, kNaN, kNaN, 6}})));
  const std::pair<const char *, const char *> panels[] = {
      {"pressure", "Pressure"}, {"temperature", "Temperature"}, {"strokes", "Strokes"}};
  for (const auto &[quantity, name] : panels) {
    const auto names = Panel(svg, quantity).All("text", "name");
    ASSERT_EQ(names.size(), 1U) << quantity;
    EXPECT_EQ(names[0]->text, name);
    const auto empty = Panel(svg, quantity).All("text", "empty");
    EXPECT_EQ(empty.size(), std::string(quantity) == "strokes" ? 0U : 1U) << quantity;
    if (!empty.empty()) {
      EXPECT_EQ(empty[0]->text, "no finite values");
    }
  }
}

TEST(PlotLayoutTest, ClampedStrokesAreMarkedAtTheEdgesCountedAndOutOfTheAxis) {
  const Element svg = ParseSvg(Svg(PlotOf({
      {1, 0, 2147483647, 300, 2147483647},
      {1, 0, 10, 300, 5},
      {2, 0, 20, 300, -2147483648.0},
      {2, 0, 20, 300, 2147483647},
      {3, 0, 30, 300, 7},
  })));
  const Element &strokes = Panel(svg, "strokes");
  // The means of what is left: 5 at 1, none at 2, 7 at 3.
  std::vector<std::pair<std::string, std::string>> means;
  for (const Element *mean : strokes.All("circle", "mean")) {
    means.emplace_back(mean->Get("data-x"), mean->Get("data-y"));
  }
  EXPECT_EQ(means, (std::vector<std::pair<std::string, std::string>>{{"1", "5"}, {"3", "7"}}));
  for (const Element *tick : strokes.One("g", "axis", "data-axis", "strokes").All("g", "tick")) {
    EXPECT_LE(tick->Number("data-value"), 10) << "the clamps are out of the axis";
  }
  std::vector<std::pair<std::string, std::string>> clamped;
  for (const Element *mark : strokes.All("polygon", "clamped")) {
    clamped.emplace_back(mark->Get("data-x"), mark->Get("data-y"));
  }
  EXPECT_EQ(clamped, (std::vector<std::pair<std::string, std::string>>{
                         {"1", "2147483647"}, {"2", "2147483647"}, {"2", "-2147483648"}}));
  EXPECT_EQ(strokes.All("text", "left-out").at(0)->text,
            "2 values at 2147483647 (\u25B2) and 1 at -2147483648 (\u25BC), the program's "
            "clamp, marked at the edge");
  // In the other panels the same number is a value like any other.
  EXPECT_TRUE(Panel(svg, "pressure").All("polygon", "clamped").empty());
  EXPECT_TRUE(Panel(svg, "pressure").All("text", "left-out").empty());
  EXPECT_EQ(Panel(svg, "pressure").All("circle", "mean").at(0)->Get("data-y"), "1073741828.5");
}

TEST(PlotLayoutTest, ZeroAndMinusZeroAreOnePoint) {
  const Element svg =
      ParseSvg(Svg(PlotOf({{-0.0, 0, 1, 300, 5}, {0, 0, 3, 300, 5}, {1, 0, 4, 300, 6}})));
  std::vector<std::pair<std::string, std::string>> means;
  for (const Element *mean : Panel(svg, "pressure").All("circle", "mean")) {
    means.emplace_back(mean->Get("data-x"), mean->Get("data-y"));
  }
  EXPECT_EQ(means, (std::vector<std::pair<std::string, std::string>>{{"0", "2"}, {"1", "4"}}));
}

TEST(PlotLayoutTest, TheBandsOfAPanelAreOneLightLayer) {
  const Element svg = ParseSvg(
      Svg(PlotOf({{1, 0, 1, 300, 5}, {1, 0, 3, 300, 5}, {2, 0, 4, 300, 5}, {2, 0, 6, 300, 5}})));
  const auto layers = Panel(svg, "pressure").All("g", "bands");
  ASSERT_EQ(layers.size(), 1U);
  EXPECT_EQ(layers[0]->Get("opacity"), "0.16");
  const auto bands = layers[0]->All("path", "band");
  ASSERT_EQ(bands.size(), 1U);
  EXPECT_EQ(bands[0]->Get("fill-opacity"), "");
}

// Long labels, legend values and a long title: by the widths the picture
// measures with, every text lies within the picture.
TEST(PlotLayoutTest, EveryTextLiesWithinThePictureByItsMeasuredWidth) {
  Plot plot = PlotOf({{1, 0, 1.2345e-300, 1599.9999999999993, 1e15},
                      {1000000, 1, 1.5e300, 1600.0000000000002, 2e15}},
                     {1.2345678901234568e-300, -987654.321});
  plot.x_whole = false;
  plot.curve_name = "a curve quantity with a long name";
  plot.title = "perfektgas " + std::string(150, 'W');
  const Element svg = ParseSvg(Svg(plot));
  const auto texts = svg.All([](const Element &e) { return e.name == "text"; });
  ASSERT_GT(texts.size(), 20U);
  for (const Element *text : texts) {
    if (text->Get("class") == "name" && !text->Get("transform").empty()) continue;  // upright
    const auto [left, right] = Across(*text);
    EXPECT_GE(left, 0) << text->text;
    EXPECT_LE(right, kPlotWidth) << text->text;
    EXPECT_LT(text->text.size(), 200U);
  }
}

}  // namespace
