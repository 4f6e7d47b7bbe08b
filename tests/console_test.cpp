/*
 * Holds the reported memory to sysconf's physical total, and checks the shared Progress pointer
 * across a start and end without a terminal.
 */
#include "console.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "perfektgas.h"

namespace {

TEST(Console, AvailableMemoryIsSomeOfTheMachinesMemory) {
  const std::uint64_t available = AvailableMemory();
  // Both factors are widened before multiplying, so the product cannot overflow a 32-bit long.
  const auto physical = static_cast<std::uint64_t>(sysconf(_SC_PHYS_PAGES)) *
                        static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
  EXPECT_GT(available, 0u);
  EXPECT_LE(available, physical);
}

// Piped or redirected, stderr gets no progress display at all.
TEST(Console, NoProgressWhenStderrIsNoTerminal) {
  if (isatty(STDERR_FILENO) != 0) GTEST_SKIP() << "stderr is a terminal";
  StartProgress();
  EXPECT_EQ(Progress, nullptr);
  // Ending must also work when no display was started.
  EndProgress();
  EXPECT_EQ(Progress, nullptr);
}

}  // namespace
