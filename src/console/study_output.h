// A study's rows on standard output, written as the runs end.
#ifndef PERFEKTGAS_CONSOLE_STUDY_OUTPUT_H
#define PERFEKTGAS_CONSOLE_STUDY_OUTPUT_H

#include <optional>
#include <string>

#include "study/face.h"

// What the console's runs are told: the process's rand(), as Recognize
// tells it, on all the processors it may use, with the progress shown on
// the terminal (see progress_display.h) and never stopped.
FaceControls ConsoleControls();

// Says once on stderr, when it is a terminal, that a run or a study runs
// on fewer threads than the processors to fit in a limit, and which: a
// person waiting then knows why it takes longer. Nothing elsewhere, where
// stderr is read by a program.
void SaySlowed(const std::optional<std::string> &note);

// Writes `table`'s header, then each run's line as the study hands it
// over, or with its summary each group's line once its last seed's run is
// done, each whole (see output.h); on a terminal the runs done of all show
// meanwhile. Each run's row also goes to the study's picture, when it has
// one.
void WriteStudy(FaceStudy &study, const FaceTable &table);

// Writes `table`'s particle header, then a line for each particle of
// `indices` of the gas of `count` from `seed` (see EachParticleOf, face.h),
// in blocks of some 64 KiB, each whole; nothing when the texts are refused
// (every check comes before the first particle).
void WriteParticles(const std::string &count, const std::string &indices, const std::string &seed,
                    const FaceTable &table);

#endif
