// Test helper: the message of the Failure that a piece of code throws.
#ifndef PERFEKTGAS_TESTS_FAILURE_OF_H
#define PERFEKTGAS_TESTS_FAILURE_OF_H

#include <gtest/gtest.h>

#include <string>

#include "engine/failure.h"

// The message of the Failure that `code` throws, after checking its status.
template <class Code>
std::string FailureOf(Code code, Status status) {
  try {
    code();
  } catch (const Failure &failure) {
    EXPECT_EQ(failure.status(), status);
    return failure.what();
  }
  ADD_FAILURE() << "no failure";
  return "";
}

#endif
