#include "picture/plot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/svg.h"
#include "support/watchdog.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// From the top of the picture to the bottom. The test of the shared horizontal axis relies on this
// order, as it expects each frame below the one before.
const char *const kPanels[] = {"pressure", "temperature", "strokes"};

// A plot along "count" of the runs given.
Plot PlotOf(std::vector<PlotRun> runs) {
  // A run lists its x, the index of its curve, then its pressure, temperature and strokes. The
  // curve fields are left as Plot sets them, so runs used without further setup all have curve 0.
  Plot plot;
  plot.title = "perfektgas 1,2,3 1 1 1";
  plot.x_name = "count";
  plot.x_whole = true;
  plot.runs = std::move(runs);
  return plot;
}

// The panel of `quantity` in the picture.
const Element &Panel(const Element &svg, const std::string &quantity) {
  // The result refers into `svg`, so the parsed picture has to outlive it. The tests keep the
  // picture in a local variable for this reason.
  return svg.One("g", "panel", "data-quantity", quantity);
}

// Each mark of `kind` ("mean" or "run") in the panel of `quantity` is where
// its data-x and data-y say, read against the picture's own axes, to a
// fiftieth of a pixel (the picture writes its places, the ticks' too, to a
// hundredth).
void ExpectDrawnWhereTheValuesSay(const Element &svg, const std::string &quantity,
                                  const std::string &kind) {
  // The axes come from the drawn picture and not from layout constants, so the panels may be moved
  // or resized without a change here. With no mark of `kind` the loop checks nothing; that marks
  // exist has to be checked separately, as by comparing Marks.
  const ReadAxis x = AxisOf(svg, "x");
  const ReadAxis y = AxisOf(svg, quantity);
  for (const Element *mark : Panel(svg, quantity).All("circle", kind)) {
    EXPECT_NEAR(mark->Number("cx"), x.Pixel(mark->Number("data-x")), 0.02)
        << quantity << " " << kind << " at x " << mark->Get("data-x");
    EXPECT_NEAR(mark->Number("cy"), y.Pixel(mark->Number("data-y")), 0.02)
        << quantity << " " << kind << " at y " << mark->Get("data-y");
  }
}

// The (x, y) of each mark of `kind` in the panel, as its data say.
std::vector<std::pair<double, double>> Marks(const Element &svg, const std::string &quantity,
                                             const std::string &kind) {
  // Marks stay in the order All returns them, so a comparison with a Marked list checks their
  // order as well as their values. The doubles are compared exactly, since they are read from the
  // data attributes and not from rounded pixel places.
  std::vector<std::pair<double, double>> marks;
  for (const Element *mark : Panel(svg, quantity).All("circle", kind)) {
    marks.emplace_back(mark->Number("data-x"), mark->Number("data-y"));
  }
  return marks;
}

using Marked = std::vector<std::pair<double, double>>;

TEST(PlotTest, OneRunAPointIsAMeanAtItsValuesOnLinearAxes) {
  // The runs come at x 1, 3, 2 on purpose, to show that the points are sorted before they are
  // drawn and joined.
  const Element svg = ParseSvg(Svg(PlotOf({
      {1, 0, 10, 300, 5},
      {3, 0, 40, 350, 7},
      {2, 0, 20, 325, 6},
  })));
  EXPECT_EQ(svg.Get("width"), "800");
  EXPECT_EQ(svg.Get("height"), "600");
  EXPECT_EQ(AxisOf(svg, "x").logarithmic, false);
  // In the order of x, whatever the order of the runs.
  EXPECT_EQ(Marks(svg, "pressure", "mean"), (Marked{{1, 10}, {2, 20}, {3, 40}}));
  EXPECT_EQ(Marks(svg, "temperature", "mean"), (Marked{{1, 300}, {2, 325}, {3, 350}}));
  EXPECT_EQ(Marks(svg, "strokes", "mean"), (Marked{{1, 5}, {2, 6}, {3, 7}}));
  for (const char *quantity : kPanels) {
    SCOPED_TRACE(quantity);
    EXPECT_FALSE(AxisOf(svg, quantity).logarithmic);
    ExpectDrawnWhereTheValuesSay(svg, quantity, "mean");
    // No spread to show with one run a point.
    EXPECT_TRUE(Panel(svg, quantity).All("circle", "run").empty());
    EXPECT_TRUE(Panel(svg, quantity).All("path", "band").empty());
    EXPECT_EQ(Panel(svg, quantity).All("polyline", "line").size(), 1U);
    EXPECT_TRUE(Panel(svg, quantity).All("text", "left-out").empty());
  }
}

TEST(PlotTest, AGeometricRangeAndValuesSpanningMoreThanTwoOrdersGetLogarithmicAxes) {
  Plot plot = PlotOf({
      {10, 0, 1, 300, 2},
      {100, 0, 20, 310, 4},
      {1000, 0, 1000, 320, 8},
  });
  // The counts run from 10 to 1000, a ratio of 100, which is not more than two orders. The flag
  // alone therefore makes this axis logarithmic, while the pressure's ratio of 1000 is enough by
  // itself.
  plot.x_geometric = true;
  const Element svg = ParseSvg(Svg(plot));
  EXPECT_TRUE(AxisOf(svg, "x").logarithmic);
  EXPECT_TRUE(AxisOf(svg, "pressure").logarithmic);  // 1 to 1000
  EXPECT_FALSE(AxisOf(svg, "temperature").logarithmic);
  EXPECT_FALSE(AxisOf(svg, "strokes").logarithmic);  // 2 to 8
  for (const char *quantity : kPanels) ExpectDrawnWhereTheValuesSay(svg, quantity, "mean");

  // The same counts typed as a list span only two orders: linear.
  plot.x_geometric = false;
  EXPECT_FALSE(AxisOf(ParseSvg(Svg(plot)), "x").logarithmic);
}

TEST(PlotTest, SeveralSeedsAPointGiveTheMeanABandOfOneDeviationAndFaintDots) {
  // Pressures 1 and 3 at x 1: mean 2, sample deviation sqrt(2); 4 and 4 at
  // x 2: mean 4, deviation 0.
  const Element svg = ParseSvg(Svg(PlotOf({
      {1, 0, 1, 300, 5},
      {1, 0, 3, 300, 5},
      {2, 0, 4, 300, 5},
      {2, 0, 4, 300, 5},
  })));
  EXPECT_EQ(Marks(svg, "pressure", "mean"), (Marked{{1, 2}, {2, 4}}));
  // Equal runs keep a dot each: the two pressures of 4 at x 2 give two marks at the same place.
  EXPECT_EQ(Marks(svg, "pressure", "run"), (Marked{{1, 1}, {1, 3}, {2, 4}, {2, 4}}));
  ExpectDrawnWhereTheValuesSay(svg, "pressure", "run");
  ExpectDrawnWhereTheValuesSay(svg, "pressure", "mean");

  // The band: along the tops from x 1 to 2, back along the bottoms.
  const auto bands = Panel(svg, "pressure").All("path", "band");
  ASSERT_EQ(bands.size(), 1U);
  const ReadAxis x = AxisOf(svg, "x");
  const ReadAxis y = AxisOf(svg, "pressure");
  std::vector<std::pair<double, double>> corners;
  // The path's commands and commas become spaces, which leaves plain numbers in pairs of x and y.
  // Any other command letter would stop the reading early and show up as a wrong number of
  // corners.
  std::string d = bands[0]->Get("d");
  for (char &character : d) {
    if (character == 'M' || character == 'L' || character == 'Z' || character == ',') {
      character = ' ';
    }
  }
  std::istringstream numbers(d);
  for (double px = 0, py = 0; numbers >> px >> py;) corners.emplace_back(px, py);
  // At x 1 the band reaches from 2 - 1.414 = 0.586 to 2 + 1.414 = 3.414. At x 2 the deviation is
  // 0, so top and bottom meet at 4 and that corner comes twice.
  const std::pair<double, double> expected[] = {
      {x.Pixel(1), y.Pixel(2 + std::sqrt(2.0))},
      {x.Pixel(2), y.Pixel(4)},
      {x.Pixel(2), y.Pixel(4)},
      {x.Pixel(1), y.Pixel(2 - std::sqrt(2.0))},
  };
  // This has to stop the test on a mismatch, because the loop below indexes `expected` by the
  // number of corners read.
  ASSERT_EQ(corners.size(), std::size(expected));
  for (std::size_t i = 0; i < corners.size(); ++i) {
    EXPECT_NEAR(corners[i].first, expected[i].first, 0.02) << "corner " << i;
    EXPECT_NEAR(corners[i].second, expected[i].second, 0.02) << "corner " << i;
  }
  // A constant quantity has no band to draw.
  EXPECT_TRUE(Panel(svg, "temperature").All("path", "band").empty());
}

TEST(PlotTest, NonFiniteValuesAreLeftOutOfTheirPanelAndCounted) {
  // A value is dropped from its own panel, not its whole run from the picture. The run at x 3 with
  // an infinite temperature still gives its pressure of 7, so the mean there is (6 + 7) / 2 = 6.5.
  const Element svg = ParseSvg(Svg(PlotOf({
      {1, 0, kNaN, 300, 5},
      {1, 0, 5, 300, 5},
      {2, 0, kInfinity, 300, 5},
      {3, 0, 6, 300, 5},
      {3, 0, 7, -kInfinity, 5},
      {4, 0, 8, 300, 5},
  })));
  // x 2 has no finite pressure: the line breaks there, and x 1 stands alone.
  EXPECT_EQ(Marks(svg, "pressure", "mean"), (Marked{{1, 5}, {3, 6.5}, {4, 8}}));
  // The one line joins x 3 and 4. A stretch of a single point, as at x 1, gets a mark but no line.
  EXPECT_EQ(Panel(svg, "pressure").All("polyline", "line").size(), 1U);
  ExpectDrawnWhereTheValuesSay(svg, "pressure", "mean");
  const auto pressure_note = Panel(svg, "pressure").All("text", "left-out");
  ASSERT_EQ(pressure_note.size(), 1U);
  EXPECT_EQ(pressure_note[0]->text, "2 values left out: not finite (NaN or infinite)");
  const auto temperature_note = Panel(svg, "temperature").All("text", "left-out");
  ASSERT_EQ(temperature_note.size(), 1U);
  EXPECT_EQ(temperature_note[0]->text, "1 value left out: not finite (NaN or infinite)");
  EXPECT_TRUE(Panel(svg, "strokes").All("text", "left-out").empty());
  // Each note is under its panel's frame, above the next panel.
  const double frame_bottom =
      Panel(svg, "pressure").One("rect", "frame", "class", "frame").Number("y") +
      Panel(svg, "pressure").One("rect", "frame", "class", "frame").Number("height");
  const double next_top =
      Panel(svg, "temperature").One("rect", "frame", "class", "frame").Number("y");
  // In SVG y grows downwards, so a greater y is lower in the picture.
  EXPECT_GT(pressure_note[0]->Number("y"), frame_bottom);
  EXPECT_LT(pressure_note[0]->Number("y"), next_top);
}

TEST(PlotTest, APanelWithoutAFiniteValueSaysSo) {
  const Element svg = ParseSvg(Svg(PlotOf({{1, 0, kNaN, 300, 5}, {2, 0, kNaN, 300, 6}})));
  EXPECT_TRUE(Panel(svg, "pressure").All("circle", "mean").empty());
  EXPECT_EQ(Panel(svg, "pressure").All("text", "left-out").at(0)->text,
            "2 values left out: not finite (NaN or infinite)");
  EXPECT_EQ(Marks(svg, "strokes", "mean"), (Marked{{1, 5}, {2, 6}}));
}

TEST(PlotTest, ASecondQuantityGivesOneCurveForEachOfItsValuesWithALegend) {
  // The second number of a run is an index into curve_values, not the value itself: 0 stands for b
  // = 1 and 1 for b = 2.5.
  Plot plot = PlotOf({
      {1, 0, 10, 300, 5},
      {1, 1, 20, 300, 6},
      {2, 0, 11, 300, 7},
      {2, 1, 21, 300, 8},
  });
  plot.curve_name = "b";
  plot.curve_values = {1, 2.5};
  const Element svg = ParseSvg(Svg(plot));
  const Element &legend = svg.One("g", "legend", "class", "legend");
  EXPECT_EQ(legend.children.at(0).text, "b");
  const auto entries = legend.All("g", "entry");
  ASSERT_EQ(entries.size(), 2U);
  // The children of an entry are taken by position, with the filled mark at 1 and the label at 2.
  // A new child put before them would break these checks.
  EXPECT_EQ(entries[0]->children.at(2).text, "1");
  EXPECT_EQ(entries[1]->children.at(2).text, "2.5");
  const Element &pressure = Panel(svg, "pressure");
  const Element &first = pressure.One("g", "curve", "data-curve", "0");
  const Element &second = pressure.One("g", "curve", "data-curve", "1");
  EXPECT_EQ(first.All("circle", "mean").size(), 2U);
  EXPECT_EQ(second.All("circle", "mean").at(0)->Get("data-y"), "20");
  // Each curve in its legend entry's colour, and the two apart.
  const std::string colour = first.All("circle", "mean").at(0)->Get("fill");
  EXPECT_EQ(colour, entries[0]->children.at(1).Get("fill"));
  EXPECT_EQ(second.All("circle", "mean").at(0)->Get("fill"),
            entries[1]->children.at(1).Get("fill"));
  EXPECT_NE(colour, entries[1]->children.at(1).Get("fill"));
  for (const char *quantity : kPanels) ExpectDrawnWhereTheValuesSay(svg, quantity, "mean");
}

TEST(PlotTest, TheTitleIsTheCommandLineEscapedForXml) {
  Plot plot = PlotOf({{1, 0, 1, 1, 1}});
  // Markup, quotes, a control character, a byte of no UTF-8 sequence, a
  // tab, and a character of two bytes.
  plot.title = "perfektgas --plot=\"a&b\" '<x>' \x01\xff\t\xc3\xa9";
  const std::string text = Svg(plot);
  // Markup and quotes become entities, the control character and the stray byte each become U+FFFD
  // (EF BF BD), the tab becomes a space, and the valid two-byte character passes unchanged. The
  // parsed text is compared in this escaped form, as ParseSvg leaves entities undecoded.
  const std::string escaped =
      "perfektgas --plot=&quot;a&amp;b&quot; &apos;&lt;x&gt;&apos; \xEF\xBF\xBD\xEF\xBF\xBD "
      "\xc3\xa9";
  const Element svg = ParseSvg(text);
  EXPECT_EQ(svg.One("text", "title", "class", "title").text, escaped);
  EXPECT_EQ(svg.children.at(0).name, "title");
  EXPECT_EQ(svg.children.at(0).text, escaped);
}

TEST(PlotTest, ATitleTooLongForTheWidthIsCutWithAnEllipsisAndKeptWholeInTheTitleElement) {
  Plot plot = PlotOf({{1, 0, 1, 1, 1}});
  plot.title = "perfektgas " + std::string(200, '7');
  const Element svg = ParseSvg(Svg(plot));
  const std::string shown = svg.One("text", "title", "class", "title").text;
  // Sizes here are in bytes. The full title has 11 + 200 = 211, and the ellipsis at the end of the
  // cut one takes three.
  EXPECT_LT(shown.size(), 120U);
  EXPECT_EQ(shown.substr(0, 11), "perfektgas ");
  EXPECT_EQ(shown.substr(shown.size() - 3), "\xE2\x80\xA6");
  // The title holds only letters, digits and a space, so its escaped form equals the raw string.
  EXPECT_EQ(svg.children.at(0).text, plot.title);
}

TEST(PlotTest, ThePictureIsSelfContained) {
  Plot plot = PlotOf({{1, 0, 1, 2, 3}, {2, 0, 2, 3, 4}});
  const std::string text = Svg(plot);
  for (const char *outside : {"<script", "href", "url(", "@import", "<image", "<foreignObject",
                              "<style", "http://", "https://"}) {
    // The namespace name is a name, not a link.
    std::string rest = text;
    const std::string ns = "xmlns=\"http://www.w3.org/2000/svg\"";
    // Only the first declaration is removed, so a second one would be found as an outside address.
    // Without any declaration, find gives npos and erase throws, which fails the test.
    rest.erase(rest.find(ns), ns.size());
    EXPECT_EQ(rest.find(outside), std::string::npos) << outside;
  }
  // The list ends in a generic family, so a viewer that has neither named font still finds one to
  // draw with.
  EXPECT_EQ(ParseSvg(text).Get("font-family"), "Liberation Sans, Arial, sans-serif");
}

TEST(PlotTest, AllThreePanelsShareTheHorizontalAxisOneAboveTheOther) {
  const Element svg = ParseSvg(Svg(PlotOf({{1, 0, 1, 2, 3}, {2, 0, 2, 3, 4}})));
  // Holds the bottom edge of the previous frame, starting from the top of the picture. The strict
  // comparison below demands a gap between frames.
  double above = 0;
  for (const char *quantity : kPanels) {
    const Element &frame = Panel(svg, quantity).One("rect", "frame", "class", "frame");
    EXPECT_EQ(frame.Get("x"),
              Panel(svg, "pressure").One("rect", "frame", "class", "frame").Get("x"));
    EXPECT_EQ(frame.Get("width"),
              Panel(svg, "pressure").One("rect", "frame", "class", "frame").Get("width"));
    EXPECT_GT(frame.Number("y"), above) << quantity;
    above = frame.Number("y") + frame.Number("height");
    EXPECT_LE(above, kPlotHeight);
  }
}

TEST(PlotTest, ManySeedsAPointShowTwentyDotsSpreadOverTheirOrder) {
  // Pressures 99 down to 0 at x 1: the dots are the k * 99 / 19-th least,
  // rounded down, for k from 0 to 19; their mean is 49.5 all the same.
  std::vector<PlotRun> runs;
  runs.reserve(101);
  for (int seed = 0; seed < 100; ++seed) runs.push_back({1, 0, 99.0 - seed, 300, 5});
  // This point has a single run, so it gets a mean but no dot, and `expected` lists dots at x 1
  // alone.
  runs.push_back({2, 0, 7, 300, 5});
  const Element svg = ParseSvg(Svg(PlotOf(runs)));
  Marked expected;
  // Integer division does the rounding down: k = 1 gives 99 / 19 = 5 and k = 19 gives 99, so both
  // the least and the greatest are shown.
  for (int k = 0; k < 20; ++k) expected.emplace_back(1, k * 99 / 19);
  EXPECT_EQ(Marks(svg, "pressure", "run"), expected);
  // The mean has to come from all 100 runs. The twenty dots alone add up to 981 and would give
  // 49.05.
  EXPECT_EQ(Marks(svg, "pressure", "mean"), (Marked{{1, 49.5}, {2, 7}}));
}

TEST(PlotTest, ACurveOfMoreThanFiveHundredPointsShowsItsMeansByItsLineAlone) {
  // The two counts lie on either side of the limit: 500 points still get their marks, 501 do not.
  for (const int points : {500, 501}) {
    std::vector<PlotRun> runs;
    for (int x = 1; x <= points; ++x) runs.push_back({static_cast<double>(x), 0, 1.0 * x, 300, 5});
    const Element svg = ParseSvg(Svg(PlotOf(runs)));
    const auto lines = Panel(svg, "pressure").All("polyline", "line");
    ASSERT_EQ(lines.size(), 1U);
    const std::string vertices = lines[0]->Get("points");
    // A vertex is written as "x,y", so the commas count the vertices. The line keeps all its
    // points on both sides of the limit.
    EXPECT_EQ(std::count(vertices.begin(), vertices.end(), ','), points);
    EXPECT_EQ(Panel(svg, "pressure").All("circle", "mean").size(), points <= 500 ? 500U : 0U);
  }
}

// Every place in the picture (of the attributes below, and each number
// of a line's points and a path) is a finite number within its width.
void ExpectEveryPlaceWithinThePicture(const Element &svg) {
  const char *const places[] = {"x",  "y",  "x1",    "y1",     "x2", "y2",
                                "cx", "cy", "width", "height", "r"};
  for (const Element *element : svg.All([](const Element &) { return true; })) {
    for (const char *place : places) {
      const std::string written = element->Get(place);
      if (written.empty() || written.back() == '%') continue;
      const double value = element->Number(place);
      EXPECT_TRUE(value >= 0 && value <= kPlotWidth)
          << element->name << " " << place << "=" << written;
    }
    for (const char *list : {"points", "d"}) {
      std::string written = element->Get(list);
      for (char &character : written) {
        if (character == ',' || character == 'M' || character == 'L' || character == 'Z')
          character = ' ';
      }
      std::istringstream numbers(written);
      for (std::string number; numbers >> number;) {
        char *end = nullptr;
        const double value = std::strtod(number.c_str(), &end);
        EXPECT_TRUE(*end == '\0' && value >= 0 && value <= kPlotWidth)
            << element->name << " " << list << ": " << number;
      }
    }
  }
}

// The labels of the axis `name`, the ticks' without one left out.
std::vector<std::string> AxisLabels(const Element &svg, const std::string &name) {
  std::vector<std::string> labels;
  for (const Element *text : svg.One("g", "axis", "data-axis", name).All([](const Element &e) {
         return e.name == "text" && e.Get("class").empty();
       })) {
    labels.push_back(text->text);
  }
  return labels;
}

// Values at the ends of the doubles, varied or measured, beside infinities
// and NaNs: each picture ends, in its frame, its marks where their values
// say, its labels those worked out by hand (axis_test has the axes' own).
TEST(PlotTest, ValuesAtTheEndsOfTheDoublesGiveAPictureWithinItsFrame) {
  constexpr double kM = DBL_MAX;
  constexpr double kBelowM = 1.7976931348623155e308;
  constexpr double kD = 5e-324;
  struct Case {
    const char *what;
    std::vector<PlotRun> runs;
    std::vector<std::string> x_labels;
    std::string x_note;
    std::vector<std::string> pressure_labels;
    Marked pressure_means;
    std::string pressure_left_out;
  };
  const Case cases[] = {
      // The study of a = 1e-304 and 1e-300: M's label in its decade's is
      // too near 1e308's to be kept.
      {"a of 1e-304 and 1e-300",
       {{1e-304, 0, 1.31475e308, 158.259, 2147483647},
        {1e-300, 0, 1.31475e304, 158.259, 2147483647}},
       {"1e-304", "1e-303", "1e-302", "1e-301", "1e-300"},
       "",
       {"1e304", "1e305", "1e306", "1e307", "1e308"},
       {{1e-304, 1.31475e308}, {1e-300, 1.31475e304}},
       ""},
      {"a of M, 1e-304 and 1e-300",
       {{kM, 0, 1, 1, 1}, {1e-304, 0, 2, 2, 2}, {1e-300, 0, 3, 3, 3}},
       {"1e-300", "1e-200", "1e-100", "1e0", "1e100", "1e200", "1e300"},
       "",
       {"1.0", "1.5", "2.0", "2.5", "3.0"},
       {{1e-304, 2}, {1e-300, 3}, {kM, 1}},
       ""},
      {"M and the double below it",
       {{kBelowM, 0, kM, 1, 1}, {kM, 0, kBelowM, 1, 1}},
       {"312", "314"},
       "\u00D71e293 +1.797693134862e308",
       {"312", "314"},
       {{kBelowM, kM}, {kM, kBelowM}},
       ""},
      // M and -M at one point: their mean 0, their spread beyond the
      // doubles (no band); the infinity and the NaN left out.
      {"M and -M with an infinity and a NaN",
       {{1, 0, kM, 1, 1},
        {1, 0, -kM, 1, 1},
        {1, 0, kInfinity, 1, 1},
        {1, 0, kNaN, 1, 1},
        {2, 0, 1, 1, 1}},
       {"1.0", "1.1", "1.2", "1.3", "1.4", "1.5", "1.6", "1.7", "1.8", "1.9", "2.0"},
       "",
       {"-1", "0", "1"},
       {{1, 0}, {2, 1}},
       "2 values left out: not finite (NaN or infinite)"},
      {"subnormals of both signs",
       {{kD, 0, kD, 1, 1}, {2 * kD, 0, -kD, 1, 1}, {3 * kD, 0, 2 * kD, 1, 1}},
       {"0", "2"},
       "\u00D71e-323",
       {"-2", "0", "2"},
       {{kD, kD}, {2 * kD, -kD}, {3 * kD, 2 * kD}},
       ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Plot plot = PlotOf(c.runs);
    plot.x_name = "a";
    plot.x_whole = false;
    std::string text;
    {
      const Watchdog watchdog(c.what);
      text = Svg(plot);
    }
    const Element svg = ParseSvg(text);
    ExpectEveryPlaceWithinThePicture(svg);
    EXPECT_EQ(AxisLabels(svg, "x"), c.x_labels);
    const auto x_note = svg.One("g", "axis", "data-axis", "x").All("text", "note");
    EXPECT_EQ(x_note.empty() ? "" : x_note[0]->text, c.x_note);
    EXPECT_EQ(AxisLabels(svg, "pressure"), c.pressure_labels);
    EXPECT_EQ(Marks(svg, "pressure", "mean"), c.pressure_means);
    ExpectDrawnWhereTheValuesSay(svg, "pressure", "mean");
    const auto left_out = Panel(svg, "pressure").All("text", "left-out");
    EXPECT_EQ(left_out.empty() ? "" : left_out[0]->text, c.pressure_left_out);
  }
}

// The document's bound (Svg reserves it; a study's reckoning counts it)
// holds for the widest marks there are: values and places of the most
// characters, every point shared with dots, values at the clamps beside
// finite ones, lines broken by values left out, many curves, a title of
// markup. A fault in it once let a study be killed after its rows.
TEST(SvgBytesAtMost, BoundsTheDocumentOfTheWidestMarks) {
  struct Case {
    const char *what;
    Plot plot;
    PlotSize size;
  };
  // 17 significant digits and an exponent of three: 24 characters.
  const auto widest = [](std::size_t i) {
    return -(2.2250738585072014e-300 + 1e-316 * static_cast<double>(i));
  };
  std::vector<PlotRun> shared;
  for (std::size_t x = 0; x < 40; ++x) {
    for (std::size_t seed = 0; seed < 30; ++seed) {
      const double strokes = seed % 3 == 0   ? 2147483647.0
                             : seed % 3 == 1 ? -2147483648.0
                                             : widest(seed);
      shared.push_back({widest(x), 0, widest(x * 30 + seed), -widest(seed), strokes});
    }
  }
  std::vector<PlotRun> broken;
  for (std::size_t x = 0; x < 600; ++x) {
    const double value = x % 3 == 2 ? kNaN : widest(x);
    broken.push_back(
        {1.0 + static_cast<double>(x), 0, value, value, x % 5 == 0 ? 2147483647.0 : value});
  }
  Plot curves = PlotOf({});
  curves.curve_name = "a";
  for (std::size_t curve = 0; curve < 250; ++curve) {
    curves.curve_values.push_back(widest(curve));
    for (std::size_t x = 0; x < 4; ++x) {
      curves.runs.push_back({static_cast<double>(x), curve, widest(x), widest(curve), 1.0});
    }
  }
  Plot title = PlotOf({{1, 0, 1, 1, 1}, {2, 0, 2, 2, 2}});
  title.title = std::string(5000, '"');
  const Case cases[] = {
      {"40 points of 30 runs, a third at each clamp", PlotOf(shared), {1200, 40, 40, 1, 40, 22}},
      {"600 single runs, every third left out", PlotOf(broken), {600, 600, 0, 1, 600, 22}},
      {"250 curves of 4 points", curves, {1000, 1000, 0, 250, 4, 22}},
      {"a title of 5000 quotes", title, {2, 2, 0, 1, 2, 5000}},
  };
  for (const Case &c : cases) {
    EXPECT_LE(Svg(c.plot).size(), SvgBytesAtMost(c.size)) << c.what;
    // What the plot and the drawing hold is bounded beside it.
    EXPECT_GT(PlotBytesAtMost(c.size), SvgBytesAtMost(c.size)) << c.what;
  }
}

}  // namespace
