// End to end: the built program within limits of memory, its messages and
// exit statuses when a run does not fit (see program.h for how it is
// started).
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <string>

#include "support/program.h"

namespace {

// The C library's own rand() needs no memory per particle and refuses no
// count; the model, for any other rand(), is refused up front when its
// arrays cannot fit.
TEST(Dialogue, ModelRunTooLargeForMemoryIsRefusedBeforeItStarts) {
  const OtherRand other;
  if (!other.Active()) GTEST_SKIP() << "no other rand() to put in front";
  const auto started = std::chrono::steady_clock::now();
  const Outcome outcome = RunProgram("2000000000 10 10 10\n");
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
  EXPECT_EQ(outcome.status, 2);
  EXPECT_EQ(outcome.err.rfind("perfektgas: a run of 2000000000 particles needs 178.8 GiB; ", 0), 0u)
      << outcome.err;
  EXPECT_EQ(outcome.out, Lines("Input count of particles in vessel: \n"));
}

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PERFEKTGAS_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define PERFEKTGAS_ASAN 1
#endif

bool AddressSpaceLimitable() {
#if defined(PERFEKTGAS_ASAN)
  return false;  // the sanitizer's shadow memory needs terabytes of it
#else
  return !OnWindows();
#endif
}

TEST(Dialogue, ArraysBeyondTheAddressSpaceAreAMemoryFailure) {
  if (!AddressSpaceLimitable()) GTEST_SKIP() << "no address space limit for this program";
  const OtherRand other;  // the model's arrays
  if (!other.Active()) GTEST_SKIP() << "no other rand() to put in front";
  Start run;
  run.input = "1000000 10 10 10\n";
  run.address_space = rlim_t{64} << 20;  // the arrays alone are 96 MB
  const Outcome outcome = RunProgram(run);
  EXPECT_EQ(outcome.status, 2);
  EXPECT_EQ(
      outcome.err,
      "perfektgas: could not obtain the 91.6 MiB of memory a run of 1000000 particles needs\n");
  EXPECT_EQ(outcome.out, "Input count of particles in vessel: \n");
}

// The fast evaluation needs no arrays: the same limit leaves it the same
// report, even with fewer worker threads than asked for.
TEST(Dialogue, TheFastEvaluationFitsWhereTheArraysDoNot) {
  if (!AddressSpaceLimitable()) GTEST_SKIP() << "no address space limit for this program";
  Start run;
  run.input = "1000000 10 10 10\n";
  const Outcome unlimited = RunProgram(run);
  run.address_space = rlim_t{64} << 20;
  const Outcome limited = RunProgram(run);
  EXPECT_EQ(limited.status, 0) << limited.err;
  EXPECT_EQ(limited.out, unlimited.out);
  EXPECT_NE(limited.out.find("Pressure: "), std::string::npos) << limited.out;
}

// Regression: memory that ran out while a token was read, or its message
// built, aborted the program with "terminate called ...".
TEST(Dialogue, MemoryRunningOutAnywhereIsAMemoryFailure) {
  if (!AddressSpaceLimitable()) GTEST_SKIP() << "no address space limit for this program";
  // qemu's reserved address space holds qemu's own mappings of the program
  // too, and fails them with messages and statuses of its own: the walk
  // below from the loader's least limit upward finds no clean step there.
  // The native build runs this test.
  if (Emulated()) GTEST_SKIP() << "the emulator's address space is not the program's";
  Start run;
  run.input = std::string(100000, '7');
  // Below some limit the dynamic loader cannot even map the program's
  // libraries (status 127); the least limit at which it can is found by
  // bisection, and from there, in small steps, memory runs out ever later,
  // until it no longer does.
  rlim_t loads = rlim_t{256} << 20;
  for (rlim_t fails = rlim_t{1} << 20; loads - fails > 4096;) {
    run.address_space = (fails + loads) / 2;
    (RunProgram(run).status == 127 ? fails : loads) = run.address_space;
  }
  const std::string read =
      "perfektgas: the count of particles must be a whole number from 0 to 2147483647, got "
      "\"7777777777777777777777777777777777777777...\" (more than 4096 characters)\n";
  int ran_out = 0;
  int refused = 0;
  for (run.address_space = loads; refused < 4; run.address_space += 4096) {
    ASSERT_LT(run.address_space, loads + (rlim_t{4} << 20)) << "no limit let the token be read";
    const Outcome outcome = RunProgram(run);
    if (outcome.status == 127) continue;
    const std::string at = "at " + std::to_string(run.address_space) + " bytes";
    if (outcome.status == 2) {
      EXPECT_EQ(outcome.err, "perfektgas: ran out of memory\n") << at;
      ++ran_out;
    } else {
      EXPECT_EQ(outcome.status, 1) << at << ": " << outcome.err;
      EXPECT_EQ(outcome.err, read) << at;
      ++refused;
    }
  }
  EXPECT_GT(ran_out, 0) << "memory never ran out between the loader and the end of the run";
}

}  // namespace
