/*
 * Reads std::cin's buffer with stdin pointed first at a two-byte file and then at a directory, to
 * see that the end gives eof while a failed read throws a std::system_error with its errno.
 */
#include "console/console.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <system_error>

namespace {

// Regression: standard input that could not be read was taken for its end.
TEST(Console, CheckedInputTellsAReadErrorFromTheEnd) {
  char dir[] = "/tmp/perfektgas-console-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string file = std::string(dir) + "/in";
  std::ofstream(file) << "ab";
  UseCheckedInput();
  std::streambuf &in = *std::cin.rdbuf();

  ASSERT_NE(std::freopen(file.c_str(), "r", stdin), nullptr);
  EXPECT_EQ(in.sbumpc(), 'a');
  EXPECT_EQ(in.sbumpc(), 'b');
  EXPECT_EQ(in.sgetc(), std::char_traits<char>::eof());

  // Linux opens a directory for reading, and only the read itself fails, with EISDIR.
  ASSERT_NE(std::freopen(dir, "r", stdin), nullptr);
  try {
    in.sgetc();
    ADD_FAILURE() << "a directory read as empty";
  } catch (const std::system_error &error) {
    EXPECT_EQ(error.code().value(), EISDIR);
  }
  std::remove(file.c_str());
  rmdir(dir);
}

}  // namespace
