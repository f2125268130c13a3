#include "Core/CDebugLog.h"

#include <gtest/gtest.h>

#include "support/TempPath.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "support/LogCapture.h"

namespace qln {
namespace {

class CDebugLogTest : public ::testing::Test {
 protected:
  void TearDown() override {
    CDebugLog::instance().setFilePath("");
    CDebugLog::instance().setContext("");
    std::filesystem::remove(path);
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
  EXPECT_EQ(capture.lines()[0], "Initializing application... // instance 3");
  EXPECT_EQ(fileContents(), "Initializing application... // instance 3\r\n");
}

TEST_F(CDebugLogTest, TimingLineGivesSecondsAndTimeSinceStart) {
  test::LogCapture capture;
  CDebugLog::instance().writeTiming("CAudioWrapper init", 0.25);
  ASSERT_EQ(capture.lines().size(), 1u);
  std::smatch parts;
  const std::regex form(R"(CAudioWrapper init time: (\d+\.\d{4}) s @ (\d+\.\d{4}) s)");
  ASSERT_TRUE(std::regex_match(capture.lines()[0], parts, form)) << capture.lines()[0];
  EXPECT_EQ(parts[1], "0.2500");
  EXPECT_GE(std::stod(parts[2]), 0.0);
}

}  // namespace
}  // namespace qln
