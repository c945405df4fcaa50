// Runs code that ends the program and hands back what it wrote on standard output.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace app::testing_support {

// The file the ending child writes its standard output to, one per test.
inline std::string CapturePath() {
  // There is a current test only while one is running; outside a test gtest returns null here, so
  // the path can be asked for only from within a test.
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  // The name comes from the test alone, with no counter or process id. A child that gtest starts
  // by running the test afresh thus works out the same path as the parent that reads the file. Two
  // checks in one test share the path, which works because they run one after the other and each
  // removes the file before and after its use.
  std::string name = std::string(info->test_suite_name()) + "." + info->name();
  // Parameterised tests carry slashes in their names, and each would be taken for a directory that
  // does not exist. "Group/Suite.Case/0" becomes "Group_Suite.Case_0".
  for (char& ch : name) {
    if (ch == '/') ch = '_';
  }
  // TempDir ends with a path separator, so none is added.
  return ::testing::TempDir() + "zarn_stdout_" + name;
}

// A file that cannot be opened reads as an empty string, not as an error. The macros notice a
// failed redirection by the child's exit code 99 instead.
inline std::string ReadWhole(const std::string& path) {
  // Binary mode keeps line ends and control bytes just as the child wrote them.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  // For an empty file this inserts nothing and marks the stream as failed, but str() still returns
  // the empty string that is wanted.
  text << in.rdbuf();
  return text.str();
}

}  // namespace app::testing_support

// Expects statement to end the program with exit code 0 after writing expected_stdout.
#define EXPECT_EXIT_ZERO_WITH_STDOUT(statement, expected_stdout)                          \
  do {                                                                                    \
    const std::string capture_path = ::app::testing_support::CapturePath();               \
    std::remove(capture_path.c_str());                                                    \
    std::fflush(stdout);                                                                  \
    EXPECT_EXIT(                                                                          \
        {                                                                                 \
          if (std::freopen(capture_path.c_str(), "w", stdout) == nullptr) std::_Exit(99); \
          statement;                                                                      \
        },                                                                                \
        ::testing::ExitedWithCode(0), "");                                                \
    EXPECT_EQ(::app::testing_support::ReadWhole(capture_path), expected_stdout);          \
    std::remove(capture_path.c_str());                                                    \
  } while (false)

// Expects statement to end the program with exit code 2 after writing expected_stderr there and
// nothing on standard output: a command line the run cannot use.
#define EXPECT_EXIT_TWO_WITH_STDERR(statement, expected_stderr)                           \
  do {                                                                                    \
    const std::string capture_path = ::app::testing_support::CapturePath();               \
    const std::string stdout_path = capture_path + ".stdout";                             \
    std::remove(capture_path.c_str());                                                    \
    std::remove(stdout_path.c_str());                                                     \
    std::fflush(stdout);                                                                  \
    std::fflush(stderr);                                                                  \
    EXPECT_EXIT(                                                                          \
        {                                                                                 \
          if (std::freopen(capture_path.c_str(), "w", stderr) == nullptr) std::_Exit(99); \
          if (std::freopen(stdout_path.c_str(), "w", stdout) == nullptr) std::_Exit(99);  \
          statement;                                                                      \
        },                                                                                \
        ::testing::ExitedWithCode(2), "");                                                \
    EXPECT_EQ(::app::testing_support::ReadWhole(capture_path), expected_stderr);          \
    EXPECT_EQ(::app::testing_support::ReadWhole(stdout_path), "");                        \
    std::remove(capture_path.c_str());                                                    \
    std::remove(stdout_path.c_str());                                                     \
  } while (false)
