#include "study/study_picture.h"

#include <utility>
#include <vector>

#include "engine/failure.h"
#include "study/quote.h"

namespace {

// What COUNT, A, B and C are called in the picture and its messages.
constexpr const char *kNames[] = {"count", "a", "b", "c"};
constexpr std::size_t kNone = 4;

std::size_t ValuesOf(const Study &study, std::size_t which) {
  const std::size_t sizes[] = {study.counts.size(), study.a.size(), study.b.size(), study.c.size()};
  return sizes[which];
}

double ValueOf(const Row &row, std::size_t which) {
  const double values[] = {static_cast<double>(row.count), row.a, row.b, row.c};
  return values[which];
}

// "count", "count and a", "count, a and b".
std::string Listed(const std::vector<std::size_t> &which) {
  std::string text;
  for (std::size_t i = 0; i < which.size(); ++i) {
    if (i > 0) text += i + 1 == which.size() ? " and " : ", ";
    text += kNames[which[i]];
  }
  return text;
}

// The indices of the values that vary, checked to be one or two, for a
// picture asked for by `asked_by`.
std::vector<std::size_t> Varied(const Study &study, const std::string &asked_by) {
  std::vector<std::size_t> varied;
  for (std::size_t which = 0; which < kNone; ++which) {
    if (ValuesOf(study, which) > 1) varied.push_back(which);
  }
  const std::string needs =
      asked_by + " needs one or two of count, a, b and c to vary (to have several values), and ";
  if (varied.empty()) throw UsageError(needs + "none does");
  if (varied.size() > 2) {
    throw UsageError(needs + std::to_string(varied.size()) + " do: " + Listed(varied));
  }
  return varied;
}

const std::vector<double> &Values(const Study &study, std::size_t which) {
  return which == 1 ? study.a : which == 2 ? study.b : study.c;
}

// What the picture needs before its first run: along `x`, with a curve
// for each value of `curves` unless it is kNone, each value's curve put
// in `curve_of_value`.
Plot PlotOf(const Study &study, std::string title, std::size_t x, std::size_t curves,
            std::map<double, std::size_t> &curve_of_value) {
  Plot plot;
  plot.title = std::move(title);
  plot.x_name = kNames[x];
  plot.x_whole = x == 0;
  plot.x_geometric = study.geometric.at(x);
  if (curves != kNone) {
    plot.curve_name = kNames[curves];
    const std::vector<double> counts(study.counts.begin(), study.counts.end());
    // A value given twice is one curve, at its first place.
    for (const double value : curves == 0 ? counts : Values(study, curves)) {
      if (curve_of_value.emplace(value, plot.curve_values.size()).second) {
        plot.curve_values.push_back(value);
      }
    }
  }
  plot.runs.reserve(study.Runs());
  return plot;
}

}  // namespace

StudyPicture::StudyPicture(const Study &study, std::string title, const std::string &asked_by)
    : StudyPicture(Varied(study, asked_by), study, std::move(title)) {}

StudyPicture::StudyPicture(const std::vector<std::size_t> &varied, const Study &study,
                           std::string title)
    : x_(varied.at(0)),
      curves_(varied.size() == 2 ? varied[1] : kNone),
      plot_(PlotOf(study, std::move(title), x_, curves_, curve_of_value_)) {}

void StudyPicture::Add(const Row &row) {
  const std::size_t curve = curves_ == kNone ? 0 : curve_of_value_.at(ValueOf(row, curves_));
  plot_.runs.push_back(
      {ValueOf(row, x_), curve, row.pressure, row.temperature, static_cast<double>(row.strokes)});
}

std::string StudyPicture::Svg() const { return ::Svg(plot_); }

std::string PictureSvg(const Study &study, const std::vector<Row> &rows, std::string title) {
  StudyPicture picture(study, std::move(title));
  for (const Row &row : rows) picture.Add(row);
  return picture.Svg();
}
