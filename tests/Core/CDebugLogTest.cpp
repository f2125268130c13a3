/*
 * Tests the debug log's line output: CR LF endings, truncating an old file on the first write, an
 * appended context, size-bounded files with one previous file, severities passed to hooks and the
 * format of timing lines. The logger is a shared singleton, so TearDown resets its file path and
 * context and removes the files each test made.
 */
#include "Core/CDebugLog.h"

#include <gtest/gtest.h>

#include "support/TempPath.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "Core/CError.h"
#include "support/LogCapture.h"

namespace qln::test {
namespace {

class CDebugLogTest : public ::testing::Test {
 protected:
  void TearDown() override {
    CDebugLog::instance().setFilePath("");
    CDebugLog::instance().setContext("");
    std::filesystem::remove(path);
    std::filesystem::remove(previousPath());
  }

  // The previous file sits beside the log, with kPreviousSuffix appended to its name.
  std::filesystem::path previousPath() const { return path.string() + CDebugLog::kPreviousSuffix; }
  static std::string contentsOf(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
  }

  std::string fileContents() const {
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
  }

  std::filesystem::path path = test::uniqueTempPath("qln-log");
};

TEST_F(CDebugLogTest, FirstLineTruncatesLaterLinesAppendWithCrLf) {
  {
    std::ofstream stale(path);
    stale << "left over from an earlier run\n";
  }
  CDebugLog& log = CDebugLog::instance();
  log.setFilePath(path.string());
  // The first line written replaces the stale content instead of appending to it.
  log.write("first %d", 1);
  log.writeLine("second");
  EXPECT_EQ(fileContents(), "first 1\r\nsecond\r\n");
}

TEST_F(CDebugLogTest, HookSeesLinesWithContextBeforeTheFile) {
  test::LogCapture capture;
  CDebugLog& log = CDebugLog::instance();
  log.setFilePath(path.string());
  log.setContext("instance 3");
  log.writeLine("Initializing application...");
  ASSERT_EQ(capture.lines().size(), 1u);
  // The context follows ' // ', and the hook gets the line without the CR LF that the file gets.
  EXPECT_EQ(capture.lines()[0], "Initializing application... // instance 3");
  EXPECT_EQ(fileContents(), "Initializing application... // instance 3\r\n");
}

// A bounded log starts each run and each overflow with a fresh file and
// keeps exactly one previous file.
TEST_F(CDebugLogTest, BoundedFileKeepsOnePreviousFile) {
  {
    std::ofstream stale(path, std::ios::binary);
    stale << "earlier run\r\n";
  }
  CDebugLog& log = CDebugLog::instance();
  // Two lines of 8 bytes each ("line n" and CR LF) fit, a third does not.
  log.setFilePath(path.string(), 16);
  log.writeLine("line 1");
  // By the first write, the earlier run's file has become the previous file.
  EXPECT_EQ(contentsOf(previousPath()), "earlier run\r\n");
  log.writeLine("line 2");
  EXPECT_EQ(fileContents(), "line 1\r\nline 2\r\n");
  log.writeLine("line 3");
  EXPECT_EQ(fileContents(), "line 3\r\n");
  EXPECT_EQ(contentsOf(previousPath()), "line 1\r\nline 2\r\n");
}

// Hooks tell errors and warnings (which users should see) from diagnostics.
TEST_F(CDebugLogTest, HookSeesEachLinesSeverity) {
  test::LogCapture capture;
  CDebugLog& log = CDebugLog::instance();
  log.write("plain %d", 1);
  log.warn("damaged %s", "file");
  CErrorPtr error = QLN_ERROR("@qlnstr_Test_op_Name Broken %1.", "thing");
  // Refers to the QLN_ERROR line, which the location line of the report must end with.
  const int line = __LINE__ - 1;
  // report produces two lines: the message at error severity and a location line at info severity.
  error.report();
  using S = CDebugLog::CSeverity;
  ASSERT_EQ(capture.lines().size(), 4u);
  EXPECT_EQ(capture.lines()[0], "plain 1");
  EXPECT_EQ(capture.lines()[1], "damaged file");
  EXPECT_EQ(capture.lines()[2], "Error: @qlnstr_Test_op_Name Broken thing.");
  EXPECT_TRUE(capture.lines()[3].ends_with("CDebugLogTest.cpp(" + std::to_string(line) + ")"))
      << capture.lines()[3];
  EXPECT_EQ(capture.severities(), (std::vector<S>{S::kInfo, S::kWarning, S::kError, S::kInfo}));
}

TEST_F(CDebugLogTest, TimingLineGivesSecondsAndTimeSinceStart) {
  test::LogCapture capture;
  CDebugLog::instance().writeTiming("CAudioWrapper init", 0.25);
  ASSERT_EQ(capture.lines().size(), 1u);
  std::smatch parts;
  // Both numbers have exactly four decimals, so 0.25 seconds prints as 0.2500.
  const std::regex form(R"(CAudioWrapper init time: (\d+\.\d{4}) s @ (\d+\.\d{4}) s)");
  ASSERT_TRUE(std::regex_match(capture.lines()[0], parts, form)) << capture.lines()[0];
  EXPECT_EQ(parts[1], "0.2500");
  // The time since start is only known to be non-negative.
  EXPECT_GE(std::stod(parts[2]), 0.0);
}

}  // namespace
}  // namespace qln::test
