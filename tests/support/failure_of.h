// Test helper: the message of the Failure (below the door) or the
// FaceError (through it) that a piece of code throws.
#ifndef PERFEKTGAS_TESTS_FAILURE_OF_H
#define PERFEKTGAS_TESTS_FAILURE_OF_H

#include <gtest/gtest.h>

#include <string>

#include "console/output.h"
#include "engine/failure.h"
#include "study/face_types.h"

// The message of the Failure that `code` throws, after checking its status:
// with `printed`, as the console program prints it (a usage error's
// pointing to the help), else what() alone, as every face gets it.
template <class Code>
std::string FailureOf(Code code, Status status, bool printed = true) {
  try {
    code();
  } catch (const Failure &failure) {
    EXPECT_EQ(failure.status(), status);
    const FaceError through(static_cast<FaceStatus>(failure.status()), failure.what(),
                            failure.usage());
    return printed ? MessageOf(through) : failure.what();
  } catch (const FaceError &failure) {
    EXPECT_EQ(static_cast<int>(failure.status()), static_cast<int>(status));
    return printed ? MessageOf(failure) : failure.what();
  }
  ADD_FAILURE() << "no failure";
  return "";
}

#endif
