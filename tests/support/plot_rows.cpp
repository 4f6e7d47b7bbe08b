// Test and documentation helper: the picture of rows read from standard
// input, one run a line, "X PRESSURE TEMPERATURE STROKES" or, with a
// curve quantity, "X CURVE PRESSURE TEMPERATURE STROKES" (numbers as
// strtod reads them, "nan" and "inf" too), written to standard output or,
// with --file, to FILE as --plot writes it.
//   plot_rows [--geometric] [--whole] [--file=FILE] TITLE X_NAME [CURVE_NAME]
// The curves come in the order their values first appear.
#include <cstdlib>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "console/picture_file.h"
#include "engine/failure.h"
#include "picture/plot.h"

namespace {

double Number(const std::string &word) {
  char *end = nullptr;
  const double value = std::strtod(word.c_str(), &end);
  if (word.empty() || *end != '\0') throw std::runtime_error("not a number: " + word);
  return value;
}

int Main(int argc, char *argv[]) {
  Plot plot;
  std::optional<std::string> file;
  std::vector<std::string> words;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--geometric") {
      plot.x_geometric = true;
    } else if (argument == "--whole") {
      plot.x_whole = true;
    } else if (argument.rfind("--file=", 0) == 0) {
      file = argument.substr(7);
    } else {
      words.push_back(argument);
    }
  }
  if (words.size() < 2 || words.size() > 3) {
    std::cerr << "usage: plot_rows [--geometric] [--whole] [--file=FILE] TITLE X_NAME "
                 "[CURVE_NAME] < rows\n";
    return 2;
  }
  plot.title = words[0];
  plot.x_name = words[1];
  if (words.size() == 3) plot.curve_name = words[2];
  // Checked before the rows are read, as --plot is before the runs.
  std::optional<PictureFile> picture;
  if (file) picture.emplace(*file);
  for (std::string line; std::getline(std::cin, line);) {
    std::istringstream fields(line);
    std::vector<std::string> row;
    for (std::string field; fields >> field;) row.push_back(field);
    if (row.empty()) continue;
    const std::size_t wanted = plot.curve_name.empty() ? 4 : 5;
    if (row.size() != wanted) throw std::runtime_error("a row of other than its fields: " + line);
    PlotRun run{Number(row[0]), 0, 0, 0, 0};
    std::size_t next = 1;
    if (!plot.curve_name.empty()) {
      const double value = Number(row[next++]);
      std::size_t curve = 0;
      while (curve < plot.curve_values.size() && plot.curve_values[curve] != value) ++curve;
      if (curve == plot.curve_values.size()) plot.curve_values.push_back(value);
      run.curve = curve;
    }
    run.pressure = Number(row[next++]);
    run.temperature = Number(row[next++]);
    run.strokes = Number(row[next]);
    plot.runs.push_back(run);
  }
  const std::string svg = Svg(plot);
  if (picture) {
    picture->Commit(svg);
  } else {
    std::cout << svg;
  }
  return 0;
}

}  // namespace

int main(int argc, char *argv[]) {
  try {
    return Main(argc, argv);
  } catch (const Failure &failure) {
    std::cerr << "plot_rows: " << failure.what() << "\n";
    return failure.status();
  } catch (const std::exception &error) {
    std::cerr << "plot_rows: " << error.what() << "\n";
    return 2;
  }
}
