#include "picture/plot.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

#include "picture/axis.h"

namespace {

// --- Text ---------------------------------------------------------------

// U+FFFD, the replacement character, in UTF-8.
constexpr char kReplacement[] = "\xEF\xBF\xBD";

// The characters of `text` as UTF-8 sequences that XML 1.0 allows and a
// line shows: tabs and line breaks become blanks; other control
// characters, U+FFFE, U+FFFF and every byte of no valid sequence (an
// overlong form, a surrogate, beyond U+10FFFF, cut short) become U+FFFD.
std::vector<std::string> Characters(const std::string &text) {
  std::vector<std::string> characters;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    char32_t code = 0;
    char32_t least = 0;  // the least code point of a sequence this long
    if (lead < 0x80) {
      length = 1;
      code = lead;
    } else if (lead >= 0xC2 && lead < 0xE0) {
      length = 2;
      code = lead & 0x1Fu;
      least = 0x80;
    } else if (lead >= 0xE0 && lead < 0xF0) {
      length = 3;
      code = lead & 0x0Fu;
      least = 0x800;
    } else if (lead >= 0xF0 && lead < 0xF5) {
      length = 4;
      code = lead & 0x07u;
      least = 0x10000;
    }
    bool valid = length > 0 && i + length <= text.size();
    for (std::size_t k = 1; valid && k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      valid = (next & 0xC0u) == 0x80u;
      code = (code << 6) | (next & 0x3Fu);
    }
    valid = valid && code >= least && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
    if (!valid) {
      characters.emplace_back(kReplacement);
      ++i;
      continue;
    }
    if (code == '\t' || code == '\n' || code == '\r') {
      characters.emplace_back(" ");
    } else if (code < 0x20 || (code >= 0x7F && code < 0xA0) || code == 0xFFFE || code == 0xFFFF) {
      characters.emplace_back(kReplacement);
    } else {
      characters.push_back(text.substr(i, length));
    }
    i += length;
  }
  return characters;
}

// `characters` as the text of an element or an attribute's value.
std::string Escaped(const std::vector<std::string> &characters) {
  std::string escaped;
  for (const std::string &character : characters) {
    if (character == "&") {
      escaped += "&amp;";
    } else if (character == "<") {
      escaped += "&lt;";
    } else if (character == ">") {
      escaped += "&gt;";
    } else if (character == "\"") {
      escaped += "&quot;";
    } else if (character == "'") {
      escaped += "&apos;";
    } else {
      escaped += character;
    }
  }
  return escaped;
}

std::string Escaped(const std::string &text) { return Escaped(Characters(text)); }

// The shortest form that reads back to the same double: what data-x,
// data-y and data-value say.
std::string Shortest(double value) {
  char text[32];
  return {text, std::to_chars(std::begin(text), std::end(text), value).ptr};
}

// A place in the picture, pixels, to a hundredth.
std::string Px(double value) {
  char text[64];
  return {text,
          std::to_chars(std::begin(text), std::end(text), value, std::chars_format::fixed, 2).ptr};
}

// --- Layout, pixels -----------------------------------------------------

constexpr double kLeft = 88;          // the panels' left edge: room for labels and the name
constexpr double kRightAlone = 776;   // their right edge without a legend
constexpr double kRightLegend = 650;  // and with one
constexpr double kTop = 40;           // the first panel's top: room for the title
constexpr double kPanelHeight = 148;  // each panel's height
constexpr double kPanelGap = 24;      // between panels: room for the line of what was left out
constexpr double kTickLength = 5;
constexpr double kInset = 0.03;   // of a panel's side, between the frame and an axis's end
constexpr double kFontSize = 11;  // of labels and notes
constexpr double kTitleFontSize = 13;
constexpr double kNameFontSize = 12;
// A sans-serif character's width, in font sizes, as a guess at how much
// room a text takes (digits are about half as wide as tall).
constexpr double kCharacterWidth = 0.6;
constexpr double kMeanRadius = 2.8;
constexpr double kRunRadius = 1.6;
constexpr double kRunOpacity = 0.35;
constexpr double kBandOpacity = 0.18;
constexpr std::size_t kMostYTicks = 6;
constexpr std::size_t kMostXTicks = 11;

// The colours of the curves, apart for common colour blindness as far as
// ten can be; after ten, they come again with a dash pattern.
constexpr const char *kColours[] = {"#1f5fbf", "#e07b00", "#2a9d3a", "#c8322c", "#7b4fb5",
                                    "#8c5a3c", "#d0509f", "#6f7a10", "#1a9aa8", "#555555"};
constexpr const char *kDashes[] = {"none", "6 3", "2 2", "8 3 2 3"};

const char *Colour(std::size_t curve) { return kColours[curve % std::size(kColours)]; }
const char *Dash(std::size_t curve) {
  return kDashes[curve / std::size(kColours) % std::size(kDashes)];
}

// --- Points -------------------------------------------------------------

// The runs at one x on one curve, in one panel. Their finite values are
// [first, first + count) of the panel's values, in the order of the runs.
struct Point {
  double x = 0;
  std::size_t curve = 0;
  std::size_t first = 0;
  std::size_t count = 0;
  double mean = std::numeric_limits<double>::quiet_NaN();  // of the values; NaN without any
  // The sample standard deviation; NaN with fewer than two values.
  double deviation = std::numeric_limits<double>::quiet_NaN();
};

// The mean and the sample standard deviation of `point`'s values (of
// `all`), by two passes; the deviations are scaled by the largest so that
// no square overflows or vanishes.
void Summarise(Point &point, const std::vector<double> &all) {
  if (point.count == 0) return;
  const auto begin = all.begin() + static_cast<std::ptrdiff_t>(point.first);
  const auto end = begin + static_cast<std::ptrdiff_t>(point.count);
  double mean = 0;
  double seen = 0;
  for (auto value = begin; value != end; ++value) mean += (*value - mean) / ++seen;
  point.mean = mean;
  if (point.count < 2) return;
  double largest = 0;
  for (auto value = begin; value != end; ++value) {
    largest = std::max(largest, std::fabs(*value - mean));
  }
  if (largest == 0 || !std::isfinite(largest)) {
    point.deviation = largest;
    return;
  }
  double squares = 0;
  for (auto value = begin; value != end; ++value) {
    const double scaled = (*value - mean) / largest;
    squares += scaled * scaled;
  }
  point.deviation = largest * std::sqrt(squares / static_cast<double>(point.count - 1));
}

// The values of a point drawn as dots: all of them, or where there are
// more than kMostDots, that many spread evenly over their order, the least
// and the greatest among them, so that the dots keep the values' spread.
constexpr std::size_t kMostDots = 20;

std::vector<double> Dotted(const Point &point, const std::vector<double> &all) {
  const auto begin = all.begin() + static_cast<std::ptrdiff_t>(point.first);
  std::vector<double> values(begin, begin + static_cast<std::ptrdiff_t>(point.count));
  if (values.size() <= kMostDots) return values;
  std::sort(values.begin(), values.end());
  std::vector<double> dotted;
  for (std::size_t k = 0; k < kMostDots; ++k) {
    dotted.push_back(values[k * (values.size() - 1) / (kMostDots - 1)]);
  }
  return dotted;
}

// A curve of more points than this shows its means by its line alone:
// their marks would only run together.
constexpr std::size_t kMostMeanMarks = 500;

// One panel of the picture.
struct Quantity {
  const char *key;   // data-quantity
  const char *name;  // the axis's name
  double PlotRun::*value;
  bool whole;
};

constexpr Quantity kQuantities[] = {
    {"pressure", "Pressure", &PlotRun::pressure, false},
    {"temperature", "Temperature", &PlotRun::temperature, false},
    {"strokes", "Strokes", &PlotRun::strokes, true},
};

// What an attribute of a tag is given: its name and its value, written
// as it is (escaped before, where it could hold markup).
using Attributes = std::initializer_list<std::pair<const char *, std::string>>;

// Appends the tag `name` with `attributes` to `svg`, closed by `end`: an
// empty element's "/>" and a line break unless said otherwise.
void Tag(std::string &svg, const char *name, Attributes attributes, const char *end = "/>\n") {
  svg += '<';
  svg += name;
  for (const auto &[attribute, value] : attributes) {
    svg += ' ';
    svg += attribute;
    svg += "=\"";
    svg += value;
    svg += '"';
  }
  svg += end;
}

// Appends a text element of `attributes` that holds `text` (escaped).
void Text(std::string &svg, Attributes attributes, const std::string &text,
          const char *end = "\n") {
  Tag(svg, "text", attributes, ">");
  svg += text;
  svg += "</text>";
  svg += end;
}

// The attribute of a curve's dash pattern, none for a solid line.
std::string DashOf(std::size_t curve) { return Dash(curve); }

// The picture as it is written.
class Picture {
 public:
  explicit Picture(const Plot &plot)
      : plot_(plot), right_(plot.curve_values.empty() ? kRightAlone : kRightLegend) {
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
    for (std::size_t panel = 0; panel < std::size(kQuantities); ++panel) Panel(panel);
    XAxis();
    Legend();
    svg_ += "</svg>\n";
    return svg_;
  }

 private:
  [[nodiscard]] double PanelTop(std::size_t panel) const {
    return kTop + static_cast<double>(panel) * (kPanelHeight + kPanelGap);
  }
  [[nodiscard]] double Bottom() const {
    return PanelTop(std::size(kQuantities) - 1) + kPanelHeight;
  }
  [[nodiscard]] double Width() const { return right_ - kLeft; }
  [[nodiscard]] double XPixel(double x) const { return kLeft + Inset(x_.Place(x)) * Width(); }
  // A place along an axis as a share of the panel's side: the axis's ends
  // lie a little inside the frame, so that marks there are whole. A place
  // beyond an end (a band's edge below 0 on a logarithmic axis) is drawn
  // at the end.
  static double Inset(double place) {
    return kInset + std::min(1.0, std::max(0.0, place)) * (1 - 2 * kInset);
  }

  // The x axis: its marks as many as their labels leave room for.
  void FitX() {
    std::vector<double> xs;
    for (const PlotRun &run : plot_.runs) xs.push_back(run.x);
    if (xs.empty()) return;
    const bool logarithmic = Logarithmic(xs, plot_.x_geometric);
    for (std::size_t most = kMostXTicks; most >= 2; --most) {
      x_ = FitAxis(xs, logarithmic, most, plot_.x_whole);
      std::size_t widest = 0;
      for (const Tick &tick : x_.ticks) widest = std::max(widest, tick.label.size());
      const double room = static_cast<double>(widest + 2) * kCharacterWidth * kFontSize;
      if (room * static_cast<double>(x_.ticks.size()) <= Width()) break;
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

  // The points of one panel, by curve, then by x, their finite values in
  // `values`; `left_out` counts those that are not finite.
  [[nodiscard]] std::vector<Point> Points(const Quantity &quantity, std::vector<double> &values,
                                          std::size_t &left_out) const {
    std::vector<Point> points;
    values.clear();
    left_out = 0;
    for (const std::size_t index : order_) {
      const PlotRun &run = plot_.runs[index];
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
    for (Point &point : points) Summarise(point, values);
    return points;
  }

  void Panel(std::size_t panel) {
    const Quantity &quantity = kQuantities[panel];
    std::size_t left_out = 0;
    const std::vector<Point> points = Points(quantity, values_, left_out);
    const double top = PanelTop(panel);
    const double bottom = top + kPanelHeight;
    Tag(svg_, "g", {{"class", "panel"}, {"data-quantity", quantity.key}}, ">\n");
    Tag(svg_, "rect",
        {{"class", "frame"},
         {"x", Px(kLeft)},
         {"y", Px(top)},
         {"width", Px(Width())},
         {"height", Px(kPanelHeight)},
         {"fill", "none"},
         {"stroke", "#888888"}});
    // The vertical lines of the shared axis's marks.
    for (const Tick &tick : x_.ticks) {
      const std::string x = Px(XPixel(tick.value));
      Tag(svg_, "line",
          {{"x1", x}, {"y1", Px(top)}, {"x2", x}, {"y2", Px(bottom)}, {"stroke", "#e4e4e4"}});
    }
    if (values_.empty()) {
      Text(svg_,
           {{"x", Px(kLeft + Width() / 2)},
            {"y", Px(top + kPanelHeight / 2)},
            {"text-anchor", "middle"},
            {"fill", "#555555"}},
           "no finite values");
    } else {
      const bool logarithmic = Logarithmic(values_, false);
      // The bands need room too, as far as the axis can show them.
      std::vector<double> values = values_;
      for (const Point &point : points) {
        if (!std::isfinite(point.deviation) || point.deviation == 0) continue;
        for (const double edge : {point.mean - point.deviation, point.mean + point.deviation}) {
          if (std::isfinite(edge) && (!logarithmic || edge > 0)) values.push_back(edge);
        }
      }
      const Axis y = FitAxis(values, logarithmic, kMostYTicks, quantity.whole);
      const auto pixel = [&](double value) {
        return bottom - Inset(y.Place(value)) * kPanelHeight;
      };
      YAxis(quantity, y, pixel, top);
      Curves(points, pixel);
    }
    // The line under the panel; the last panel's goes below the axis.
    if (left_out > 0) {
      const bool last = panel + 1 == std::size(kQuantities);
      const double under = bottom + (last ? 50 : 15);
      Text(svg_, {{"class", "left-out"}, {"x", Px(kLeft)}, {"y", Px(under)}, {"fill", "#a02020"}},
           std::to_string(left_out) + (left_out == 1 ? " value" : " values") +
               " left out: not finite (NaN or infinite)");
    }
    svg_ += "</g>\n";
  }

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
          {{"x1", Px(kLeft)}, {"y1", at}, {"x2", Px(right_)}, {"y2", at}, {"stroke", "#e4e4e4"}},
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

  // Each curve: its bands, its runs' dots, its line and its means, the
  // line broken where a point has no finite value.
  template <class Pixel>
  void Curves(const std::vector<Point> &points, Pixel pixel) {
    std::size_t begin = 0;
    while (begin < points.size()) {
      std::size_t end = begin;
      while (end < points.size() && points[end].curve == points[begin].curve) ++end;
      const std::size_t curve = points[begin].curve;
      const std::string colour = Colour(curve);
      Tag(svg_, "g", {{"class", "curve"}, {"data-curve", std::to_string(curve)}}, ">\n");
      // Runs of points that have a mean, each drawn as one band and line.
      std::vector<std::pair<std::size_t, std::size_t>> stretches;
      for (std::size_t i = begin; i < end; ++i) {
        if (points[i].count == 0) continue;
        if (stretches.empty() || stretches.back().second != i) {
          stretches.emplace_back(i, i + 1);
        } else {
          stretches.back().second = i + 1;
        }
      }
      for (const auto &[first, last] : stretches) Band(points, first, last, pixel, colour);
      for (std::size_t i = begin; i < end; ++i) {
        if (points[i].count < 2) continue;
        const std::string x = Px(XPixel(points[i].x));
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
      for (const auto &[first, last] : stretches) {
        if (last - first < 2) continue;
        std::string line;
        for (std::size_t i = first; i < last; ++i) {
          if (i > first) line += ' ';
          line += Px(XPixel(points[i].x));
          line += ',';
          line += Px(pixel(points[i].mean));
        }
        Tag(svg_, "polyline",
            {{"class", "line"},
             {"points", line},
             {"fill", "none"},
             {"stroke", colour},
             {"stroke-width", "1.5"},
             {"stroke-dasharray", DashOf(curve)}});
      }
      for (std::size_t i = begin; i < end && end - begin <= kMostMeanMarks; ++i) {
        if (points[i].count == 0) continue;
        Tag(svg_, "circle",
            {{"class", "mean"},
             {"data-x", Shortest(points[i].x)},
             {"data-y", Shortest(points[i].mean)},
             {"cx", Px(XPixel(points[i].x))},
             {"cy", Px(pixel(points[i].mean))},
             {"r", Px(kMeanRadius)},
             {"fill", colour}});
      }
      svg_ += "</g>\n";
      begin = end;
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
      const std::string x = Px(XPixel(points[first].x));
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
      path += Px(XPixel(points[i].x));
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

  void XAxis() {
    const double bottom = Bottom();
    Tag(svg_, "g",
        {{"class", "axis"}, {"data-axis", "x"}, {"data-scale", x_.logarithmic ? "log" : "linear"}},
        ">\n");
    for (const Tick &tick : x_.ticks) {
      const std::string at = Px(XPixel(tick.value));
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
          {"x", Px(kLeft + Width() / 2)},
          {"y", Px(bottom + kTickLength + kFontSize + 20)},
          {"font-size", Px(kNameFontSize)},
          {"text-anchor", "middle"}},
         Escaped(plot_.x_name));
    svg_ += "</g>\n";
  }

  void Legend() {
    if (plot_.curve_values.empty()) return;
    const double x = right_ + 18;
    // Entries below its name, as many as the panels' height holds.
    constexpr double kLine = 16;
    const auto room = static_cast<std::size_t>((Bottom() - kTop) / kLine) - 1;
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
  double right_;
  std::vector<std::size_t> order_;  // of the runs, by curve and x
  Axis x_;
  std::vector<double> values_;  // the finite values of the panel being drawn, by point
  std::string svg_;
};

}  // namespace

std::string Svg(const Plot &plot) { return Picture(plot).Svg(); }
