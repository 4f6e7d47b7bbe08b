// What a face of the program (the console program, a web page, a Python
// module) runs a single run and a study through, without the terminal and
// without the model's run state: values in as the command line's texts,
// checked with its messages; rows out, each the bits of its single run;
// the report, the table's lines, the summary and the picture as text.
//
// The controls (engine/run.h) say whose rand() the gas is drawn from (a
// face names it: Generator::kGlibc as on Linux, Generator::kMsvcrt as on
// Windows, and the runs replay it, the model's included), the threads, and
// a progress callback, called on the calling thread, that stops the call
// by returning false: the call then throws Stopped, and the next call runs
// as if the stopped one had never been.
//
// Refusals throw a Failure (engine/failure.h): its status() the console's
// exit status, its what() the console's message without the program's
// name and, for a usage error (usage()), without its pointer to --help.
// The study's messages are the command line's: "--plot needs ..." and
// the like name its options. Everything here may be called again, from any thread; runs by the
// model, which a fast evaluation almost always spares, take turns.
#ifndef PERFEKTGAS_STUDY_FACE_H
#define PERFEKTGAS_STUDY_FACE_H

#include <string>

#include "engine/failure.h"
#include "engine/run.h"
#include "generator/generator.h"
#include "study/report.h"
#include "study/study.h"
#include "study/study_picture.h"
#include "study/table.h"

// The values of a single run as the command line gives them: COUNT, A, B,
// C, and --seed's value (empty: the unseeded gas, that of seed 1).
struct RunTexts {
  std::string count, a, b, c;
  std::string seed;
};

// The single run of `texts`: the seed, then PERFEKTGAS_SIMD (CheckSimd),
// COUNT, A, B and C checked first, in that order, as the command line
// checks them (a Failure with kBadInput otherwise), then the run. Its row
// holds seed 1 for the unseeded gas, and its run's state. Throws a Failure
// with kNoMemory where the model has to run
// and its arrays do not fit; Stopped when controls.progress says so. For
// the report's lines, see ReportLines (report.h).
Row RunSingle(const RunTexts &texts, const Controls &controls);

// A study: PlanStudy, RunStudy and Summary (study.h); its rows written by
// Table (table.h: the header, a line per row or per group of a summary);
// its picture by StudyPicture or PictureSvg (study_picture.h).

#endif
