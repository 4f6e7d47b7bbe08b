// libFuzzer target over the picture: the axes fitted to arbitrary values,
// and the whole document planned and drawn for arbitrary runs (any
// doubles, infinities and NaNs among them) and curves. Every input must
// end (libFuzzer's -timeout bounds each), and give axes that hold their
// values with labels told apart, and a document whose places are all
// finite and within reach of the picture.
//
// The input, read from its start (what is missing reads as 0): a byte of
// flags (bit 0: the x values are whole, bit 1: geometric, bit 2: curves),
// a byte for the count of curve values (below 32, so that both the legend
// and the colour scale are drawn), those values, then runs to the end:
// a byte for the curve, then x, pressure, temperature and strokes. Each
// double is a byte b: below 0x80, kNotable[b % 24] moved b / 24 doubles
// toward 0 (values one ulp apart); from 0x80 on, the eight bytes after
// it, the bits of any double.
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "picture/axis.h"
#include "picture/plot.h"

namespace {

constexpr double kNotable[] = {
    0,        -0.0,    1,      -1,       2.5,       1e-304, 1e-300,       DBL_MAX,
    -DBL_MAX, DBL_MIN, 5e-324, -5e-324,  1e308,     1e-320, 2147483647.0, -2147483648.0,
    1e6,      1e-4,    1600,   HUGE_VAL, -HUGE_VAL, NAN,    1.31475e308,  1.31475e304,
};
static_assert(std::size(kNotable) == 24, "the input's description counts them");

class Reader {
 public:
  Reader(const std::uint8_t *data, std::size_t size) : data_(data), size_(size) {}

  [[nodiscard]] bool More() const { return at_ < size_; }

  std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }

  double Double() {
    const std::uint8_t tag = Byte();
    constexpr std::uint8_t kRaw = 0x80;
    if (tag >= kRaw) {
      std::uint64_t bits = 0;
      for (int i = 0; i < 8; ++i) bits = bits << 8 | Byte();
      double value = 0;
      std::memcpy(&value, &bits, sizeof value);
      return value;
    }
    const std::size_t count = std::size(kNotable);
    double value = kNotable[tag % count];
    for (std::size_t ulps = tag / count; ulps > 0 && std::isfinite(value); --ulps) {
      value = std::nextafter(value, 0.0);
    }
    return value;
  }

 private:
  const std::uint8_t *data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// Aborts, saying what failed to hold, where `holds` is false.
void Check(bool holds, const char *what) {
  if (holds) return;
  std::fprintf(stderr, "fuzz_picture: %s does not hold\n", what);
  std::abort();
}

// An axis fitted to `values` holds them (see below), between finite ends that are its
// first and last marks, its marks ascending, its labels apart.
void CheckAxis(const Axis &axis, const std::vector<double> &values) {
  Check(std::isfinite(axis.low) && std::isfinite(axis.high) && axis.low < axis.high,
        "the ends finite, low below high");
  Check(axis.ticks.size() >= 2, "two marks at least");
  Check(axis.ticks.front().value == axis.low && axis.ticks.back().value == axis.high,
        "the ends the first and last marks");
  // Within the ends, or beyond by the billionth of a step that a linear
  // axis lets a value miss it by: far below a millionth of the axis.
  constexpr double kMiss = 1e-6;
  for (const double value : values) {
    const double place = axis.Place(value);
    Check(place >= -kMiss && place <= 1 + kMiss, "every value within the ends");
  }
  std::set<std::string> labels;
  for (std::size_t i = 0; i < axis.ticks.size(); ++i) {
    const Tick &tick = axis.ticks[i];
    if (i > 0) Check(axis.ticks[i - 1].value < tick.value, "the marks ascending");
    // Readable: a few characters of digits, a sign, a point, an exponent.
    constexpr std::size_t kLongest = 24;
    Check(tick.label.size() <= kLongest, "a label short");
    Check(tick.label.find_first_not_of("0123456789.-e") == std::string::npos, "a label of digits");
    if (!tick.label.empty()) Check(labels.insert(tick.label).second, "the labels apart");
  }
  Check(axis.note.find("inf") == std::string::npos && axis.note.find("nan") == std::string::npos,
        "a note without infinity or NaN");
}

// The axes of the finite ones of `values`, linear and, where they are of
// one sign, logarithmic; with `curves`, their labels in the legend too.
void CheckAxes(const std::vector<double> &values, bool whole, bool curves) {
  std::vector<double> finite;
  bool positive = true;
  bool negative = true;
  for (const double value : values) {
    if (!std::isfinite(value)) continue;
    finite.push_back(value);
    positive = positive && value > 0;
    negative = negative && value < 0;
  }
  if (finite.empty()) return;
  for (const std::size_t most : {2, 6, 11}) {
    CheckAxis(FitAxis(finite, false, most, whole), finite);
    if (positive || negative) {
      Axis axis = FitAxis(finite, true, most, whole);
      CheckAxis(axis, finite);
      WriteScientific(axis);
      CheckAxis(axis, finite);
    }
  }
  if (!curves) return;
  // Distinct values get distinct labels.
  const std::vector<std::string> labels = ValueLabels(finite);
  for (std::size_t i = 0; i < finite.size(); ++i) {
    for (std::size_t k = 0; k < i; ++k)
      Check(finite[i] == finite[k] || labels[i] != labels[k], "distinct values labelled apart");
  }
}

// Every number among the document's places (the attributes below, and
// the points of its lines and paths) is finite and within a picture's
// width of it; tags open are closed in order.
void CheckDocument(const std::string &svg) {
  static const std::set<std::string> kPlaces = {"x",  "y",     "x1",     "y1", "x2",     "y2", "cx",
                                                "cy", "width", "height", "r",  "points", "d"};
  std::vector<std::string> open;
  for (std::size_t at = svg.find('<'); at != std::string::npos; at = svg.find('<', at + 1)) {
    const std::size_t end = svg.find('>', at);
    Check(end != std::string::npos, "a tag ended");
    const std::string tag = svg.substr(at + 1, end - at - 1);
    if (tag[0] == '?') continue;
    if (tag[0] == '/') {
      Check(!open.empty() && open.back() == tag.substr(1), "a tag closing the one open");
      open.pop_back();
      continue;
    }
    const std::size_t name_end = tag.find_first_of(" />");
    if (tag.back() != '/') open.push_back(tag.substr(0, name_end));
    for (std::size_t equals = tag.find("=\""); equals != std::string::npos;
         equals = tag.find("=\"", equals + 2)) {
      const std::size_t name = tag.rfind(' ', equals) + 1;
      const std::size_t close = tag.find('"', equals + 2);
      Check(close != std::string::npos, "an attribute's value closed");
      const std::string attribute = tag.substr(name, equals - name);
      const std::string value = tag.substr(equals + 2, close - equals - 2);
      Check(value.find("inf") == std::string::npos && value.find("nan") == std::string::npos,
            "no infinity or NaN in an attribute");
      if (kPlaces.count(attribute) == 0 || value.back() == '%') continue;
      for (std::size_t number = value.find_first_of("-0123456789"); number != std::string::npos;) {
        char *past = nullptr;
        const double place = std::strtod(value.c_str() + number, &past);
        Check(std::isfinite(place) && place >= -kPlotWidth && place <= 2 * kPlotWidth,
              "a place finite and within reach");
        number = value.find_first_of("-0123456789", static_cast<std::size_t>(past - value.c_str()));
      }
    }
  }
  Check(open.empty(), "every tag closed");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  Reader in(data, size);
  const std::uint8_t flags = in.Byte();
  Plot plot;
  plot.title = "perfektgas --plot=fuzz.svg";
  plot.x_name = "a";
  plot.x_whole = (flags & 1U) != 0;
  plot.x_geometric = (flags & 2U) != 0;
  constexpr std::uint8_t kMostCurves = 32;
  const std::size_t curves = (flags & 4U) != 0 ? in.Byte() % kMostCurves : 0;
  // The curves' values and the runs' x are finite, as a study's are.
  const auto finite = [](double value) { return std::isfinite(value) ? value : 0.0; };
  if (curves > 0) plot.curve_name = "b";
  for (std::size_t curve = 0; curve < curves; ++curve) {
    plot.curve_values.push_back(finite(in.Double()));
  }
  std::vector<double> xs;
  std::vector<double> ys;
  while (in.More()) {
    PlotRun run{};
    run.curve = curves > 0 ? in.Byte() % curves : 0;
    run.x = finite(in.Double());
    run.pressure = in.Double();
    run.temperature = in.Double();
    run.strokes = in.Double();
    plot.runs.push_back(run);
    xs.push_back(run.x);
    for (const double y : {run.pressure, run.temperature, run.strokes}) ys.push_back(y);
  }
  CheckAxes(xs, plot.x_whole, false);
  CheckAxes(ys, false, false);
  CheckAxes(plot.curve_values, false, true);
  CheckDocument(Svg(plot));
  return 0;
}
