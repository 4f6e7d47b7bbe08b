#include "console/study_output.h"

#include <chrono>
#include <cstdint>
#include <cstring>
#include <iostream>

#include "console/output.h"
#include "console/picture_file_os.h"
#include "console/progress_display.h"

namespace {

// Shows the runs done of all on a terminal for its scope.
struct ShowingRuns {
  explicit ShowingRuns(std::uint64_t runs) {
    StartProgress(static_cast<std::int32_t>(runs), "runs");
  }
  ~ShowingRuns() { EndProgress(); }
  ShowingRuns(const ShowingRuns &) = delete;
  ShowingRuns &operator=(const ShowingRuns &) = delete;
};

// Between two looks at standard output: a look is one system call, and
// a reader gone is noticed well within a person's wait.
constexpr std::chrono::milliseconds kLookEvery{20};

}  // namespace

// Time between two looks at standard output during a study: a look is
// one system call, and some twenty a second cost nothing measurable.
constexpr std::chrono::milliseconds kBetweenLooks{50};

FaceControls ConsoleControls() {
  FaceControls controls;
  controls.progress = [looked = std::chrono::steady_clock::now()](
                          std::uint64_t done, std::uint64_t /*all*/, const char *step) mutable {
    ShowProgress(step, static_cast<std::int32_t>(done));
    // Between a study's runs: a reader gone while nothing was written (a
    // summary's group not yet done) ends the study now, not at its next
    // line.
    if (std::strcmp(step, "Running") == 0) {
      const auto now = std::chrono::steady_clock::now();
      if (now - looked >= kBetweenLooks) {
        CheckOutputOpen();
        looked = now;
      }
    }
    return true;
  };
  return controls;
}

void SaySlowed(const std::optional<std::string> &note) {
  if (note && ErrorIsTerminal()) std::cerr << "perfektgas: " << *note << std::endl;
}

void WriteStudy(FaceStudy &study, const FaceTable &table) {
  const std::string header = table.Header();
  if (!header.empty()) WriteWhole(header, "header");
  const ShowingRuns showing(study.Runs());
  // A reader gone while nothing is written (a summary's group not yet
  // done) ends the study at once, not at its next line: standard output
  // is looked at as the progress is told (about every tenth of a second),
  // at most every kLookEvery.
  FaceControls controls = ConsoleControls();
  controls.progress = [show = controls.progress, last = std::chrono::steady_clock::now()](
                          std::uint64_t done, std::uint64_t all, const char *step) mutable {
    show(done, all, step);
    const auto now = std::chrono::steady_clock::now();
    if (now - last >= kLookEvery) {
      CheckOutputOpen();
      last = now;
    }
    return true;
  };
  study.Run(controls, [&](const Row &row, const GroupRow *group) {
    const std::string line = table.LineOf(row, group);
    if (!line.empty()) WriteWhole(line, "row");
  });
}

void WriteParticles(const std::string &count, const std::string &indices, const std::string &seed,
                    const FaceTable &table) {
  // Many short lines: a block of them per write.
  constexpr std::size_t kBlockBytes = std::size_t{1} << 16;
  std::string lines = table.ParticleHeader();
  EachParticleOf(count, indices, seed, ConsoleControls(),
                 [&](std::uint64_t index, const FaceParticle &particle) {
                   lines += table.Line(index, particle);
                   if (lines.size() >= kBlockBytes) {
                     WriteWhole(lines, "rows");
                     lines.clear();
                   }
                 });
  if (!lines.empty()) WriteWhole(lines, "rows");
}
