// The picture --plot makes of a study: what it draws gathered from each
// run's row as the run ends, and written to its file once the study is
// done.
#ifndef PERFEKTGAS_PROGRAM_STUDY_PICTURE_H
#define PERFEKTGAS_PROGRAM_STUDY_PICTURE_H

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "console/picture_file.h"
#include "picture/plot.h"
#include "program/study.h"
#include "study/table.h"

class StudyPicture {
 public:
  // The picture of `study` along the first of COUNT, A, B, C that varies
  // (has more than one value), with a curve for each value of the second
  // when two vary, titled `title`, to be written to `path`. Before any
  // run: throws a Failure with kBadInput, naming the values that vary,
  // when none or more than two do; then PictureFile's, when `path` cannot
  // take the picture. Leaves no file behind either way.
  StudyPicture(const Study &study, const std::string &path, std::string title);

  // Keeps what the picture draws of one run of the study.
  void Add(const Row &row);

  // Writes the picture of every run added, whole or not at all (see
  // PictureFile::Commit). Call it once, after the last run, when the
  // progress display is gone.
  void Commit();

 private:
  // `varied`: the indices among COUNT, A, B, C of those that vary.
  StudyPicture(const std::vector<std::size_t> &varied, const Study &study, const std::string &path,
               std::string title);

  // In this order: the plot is made from the first three.
  std::size_t x_;                                 // of COUNT, A, B, C, the one along x
  std::size_t curves_;                            // ... the one with a curve per value, or 4
  std::map<double, std::size_t> curve_of_value_;  // the curve of each value of that one
  Plot plot_;
  PictureFile file_;
};

// The study's command line as a picture's title: the program's name and
// the arguments after it as given, joined by spaces.
std::string CommandLine(int argc, const char *const argv[]);

#endif
