// A single value's text checked as the command line checks it: each as
// the very same token typed at the dialogue would be.
#include "study/value_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <utility>

#include "console/input.h"
#include "support/failure_of.h"

namespace {

// An argument goes through the very check a typed token does, and is one
// token: nothing that extraction would skip or stop at.
TEST(CountFrom, ChecksAnArgumentAsATypedToken) {
  const std::string expected =
      "the count of particles must be a whole number from 0 to 2147483647, got ";
  for (const char *token : {"5", "+5", "007", "2147483647", "12.5", "abc", "-5", "2147483648"}) {
    std::istringstream in(token);
    std::string typed;
    try {
      typed = std::to_string(ReadCount(in));
    } catch (const FaceError &refused) {
      EXPECT_TRUE(refused.again()) << token;
      typed = refused.what();
    }
    std::string given;
    try {
      given = std::to_string(CountFrom(token));
    } catch (const Refused &refused) {
      given = refused.what();
    }
    EXPECT_EQ(given, typed) << token;
  }
  const std::pair<std::string, std::string> refused[] = {
      {"", "\"\""},
      {" 5", "\" 5\""},
      {"5 ", "\"5 \""},
      {"5\n", R"("5\x0A")"},
      {"1\t2", R"("1\x092")"},
      {"\v5", R"("\x0B5")"},
      {std::string(5000, '7'), '"' + std::string(40, '7') + "...\" (more than 4096 characters)"},
  };
  for (const auto &[token, quoted] : refused) {
    const std::string given = token;  // a lambda cannot capture a binding in C++17
    EXPECT_EQ(FailureOf([&] { CountFrom(given); }, kBadInput), expected + quoted) << given;
  }
}

TEST(ExtentFrom, ChecksAnArgumentAsATypedToken) {
  EXPECT_EQ(ExtentFrom("-1", "first"), -1);
  EXPECT_EQ(ExtentFrom("0.5", "third"), 0.5);
  const std::string expected =
      " extent must be a decimal number from -1.79769e+308 to 1.79769e+308, got ";
  const std::pair<std::string, std::string> refused[] = {
      {"", "\"\""},           {" 1", "\" 1\""},   {"1 2", "\"1 2\""},
      {"1e999", "\"1e999\""}, {"nan", "\"nan\""},
  };
  const std::string second = "the vessel's second" + expected;
  for (const auto &[token, quoted] : refused) {
    const std::string given = token;
    EXPECT_EQ(FailureOf([&] { ExtentFrom(given, "second"); }, kBadInput), second + quoted) << given;
  }
}

// A seed is decimal digits only, 0 to 4294967295; anything else is a usage
// error, which the console follows with its pointer to the help.
TEST(SeedFrom, TakesDecimalDigitsOnlyUpTo4294967295) {
  const std::pair<const char *, std::uint32_t> accepted[] = {
      {"0", 0}, {"7", 7}, {"007", 7}, {"4294967295", 4294967295u}};
  for (const auto &[text, seed] : accepted) EXPECT_EQ(SeedFrom(text), seed) << text;
  const std::pair<std::string, std::string> refused[] = {
      {"", "\"\""},
      {"-1", "\"-1\""},
      {"+1", "\"+1\""},
      {" 1", "\" 1\""},
      {"1e3", "\"1e3\""},
      {"4294967296", "\"4294967296\""},
      {"99999999999999999999", "\"99999999999999999999\""},
  };
  for (const auto &[text, quoted] : refused) {
    const std::string given = text;
    try {
      SeedFrom(given);
      ADD_FAILURE() << given << " was accepted";
    } catch (const Failure &failure) {
      EXPECT_EQ(failure.status(), kBadInput) << given;
      EXPECT_TRUE(failure.usage()) << given;
      EXPECT_EQ(std::string(failure.what()),
                "the seed must be a whole number from 0 to 4294967295, got " + quoted)
          << given;
    }
  }
}

// The choice of PERFEKTGAS_SIMD that every face checks: a path the
// processor has passes; a name of none, or of a path wider than the
// processor's widest, is refused with what was expected and what was read.
TEST(CheckSimd, RefusesANameOfNoPathOrOfOneTheProcessorLacks) {
  const struct {
    const char *text;
    Simd widest;
    const char *refusal;  // null: accepted
  } kCases[] = {
      {nullptr, Simd::kGeneric, nullptr},
      {"", Simd::kAvx2, nullptr},
      {"generic", Simd::kAvx512, nullptr},
      {"avx2", Simd::kAvx2, nullptr},
      {"avx512", Simd::kAvx512, nullptr},
      {"avx512", Simd::kAvx2,
       "PERFEKTGAS_SIMD: expected a path this processor has (generic or avx2), read \"avx512\""},
      {"avx2", Simd::kGeneric,
       "PERFEKTGAS_SIMD: expected a path this processor has (generic), read \"avx2\""},
      {"AVX2", Simd::kAvx512, "PERFEKTGAS_SIMD: expected generic, avx2 or avx512, read \"AVX2\""},
      {"avx2 ", Simd::kAvx512, "PERFEKTGAS_SIMD: expected generic, avx2 or avx512, read \"avx2 \""},
      {"sse\x01", Simd::kGeneric,
       R"(PERFEKTGAS_SIMD: expected generic, avx2 or avx512, read "sse\x01")"},
  };
  for (const auto &c : kCases) {
    const SimdChoice choice = ChooseSimd(c.text, c.widest);
    SCOPED_TRACE(c.text == nullptr ? "(unset)" : c.text);
    if (c.refusal == nullptr) {
      EXPECT_NO_THROW(CheckSimd(choice));
    } else {
      // As every face gets it, and as the console prints it: no usage
      // error, so no pointer to the help.
      EXPECT_EQ(FailureOf([&] { CheckSimd(choice); }, kBadInput, false), c.refusal);
      EXPECT_EQ(FailureOf([&] { CheckSimd(choice); }, kBadInput, true), c.refusal);
    }
  }
}

}  // namespace
