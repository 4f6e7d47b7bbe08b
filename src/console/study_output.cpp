#include "console/study_output.h"

#include <cstdint>

#include "console/output.h"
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

}  // namespace

Controls ConsoleControls() {
  Controls controls;
  controls.progress = [](std::uint64_t done, std::uint64_t /*all*/, const char *step) {
    ShowProgress(step, static_cast<std::int32_t>(done));
    return true;
  };
  return controls;
}

void WriteStudy(const Study &study, const Table &table, bool summary, StudyPicture *picture) {
  const std::string header = table.Header();
  if (!header.empty()) WriteWhole(header, "header");
  const ShowingRuns showing(study.Runs());
  Summary groups(study);
  RunStudy(study, ConsoleControls(), [&](const Row &row) {
    if (picture != nullptr) picture->Add(row);
    if (!summary) {
      WriteWhole(table.Line(row), "row");
      return;
    }
    if (const GroupRow *group = groups.Add(row)) WriteWhole(table.Line(*group), "row");
  });
}
