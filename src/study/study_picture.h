// The picture --plot makes of a study: what it draws gathered from each
// run's row as the run ends, and made an SVG document once the study is
// done (writing it to a file is the console's; see picture_file.h).
#ifndef PERFEKTGAS_STUDY_STUDY_PICTURE_H
#define PERFEKTGAS_STUDY_STUDY_PICTURE_H

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "picture/plot.h"
#include "study/study.h"
#include "study/table.h"

class StudyPicture {
 public:
  // The picture of `study` along the first of COUNT, A, B, C that varies
  // (has more than one value), with a curve for each value of the second
  // when two vary, titled `title`. Before any run: throws a Failure with
  // kBadInput, naming the values that vary, when none or more than two do;
  // its message names the picture as the face's user asked for it,
  // `asked_by`: "--plot" on the command line, "picture()" in Python.
  StudyPicture(const Study &study, std::string title, const std::string &asked_by = "--plot");

  // Keeps what the picture draws of one run of the study.
  void Add(const Row &row);

  // The SVG document of every run added.
  [[nodiscard]] std::string Svg() const;

 private:
  // `varied`: the indices among COUNT, A, B, C of those that vary.
  StudyPicture(const std::vector<std::size_t> &varied, const Study &study, std::string title);

  // In this order: the plot is made from the first three.
  std::size_t x_;                                 // of COUNT, A, B, C, the one along x
  std::size_t curves_;                            // ... the one with a curve per value, or 4
  std::map<double, std::size_t> curve_of_value_;  // the curve of each value of that one
  Plot plot_;
};

// The SVG document of `study`'s picture with the runs of `rows`, as
// StudyPicture makes it.
std::string PictureSvg(const Study &study, const std::vector<Row> &rows, std::string title);

#endif
