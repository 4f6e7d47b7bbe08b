#include "console/progress_display.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// Piped or redirected, stderr gets no progress display at all.
TEST(ProgressDisplay, NoProgressWhenStderrIsNoTerminal) {
  // Whatever stderr the test was given, the null device takes its place.
  const int kept = dup(STDERR_FILENO);
  ASSERT_GE(kept, 0);
  const int null = open("/dev/null", O_WRONLY);
  ASSERT_GE(null, 0);
  ASSERT_EQ(dup2(null, STDERR_FILENO), STDERR_FILENO);
  close(null);
  StartProgress(10);
  const bool shown = ProgressShown();
  EndProgress();
  const bool ended = !ProgressShown();
  ASSERT_EQ(dup2(kept, STDERR_FILENO), STDERR_FILENO);
  close(kept);
  EXPECT_FALSE(shown);
  EXPECT_TRUE(ended);
}

}  // namespace
