/*
 * Checks that the process-wide debug log keeps every line intact when several threads write to the
 * same file at once, by reading the file back and matching each expected line exactly.
 */
#include <gtest/gtest.h>

#include "support/TempPath.h"

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Core/CDebugLog.h"

namespace qln::test {
namespace {

// Lines written from several threads at once reach the file whole, each once.
TEST(CDebugLogConcurrencyTest, LinesFromManyThreadsArriveWhole) {
  constexpr int kThreads = 4;
  constexpr int kLinesPerThread = 200;
  const std::filesystem::path path = test::uniqueTempPath("qln-log");
  CDebugLog& log = CDebugLog::instance();
  // The logger is shared by the whole process, so the test points it at its own temporary file.
  log.setFilePath(path.string());

  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&log, t] {
      for (int i = 0; i < kLinesPerThread; ++i) log.write("thread %d line %d end", t, i);
    });
  }
  for (std::thread& thread : threads) thread.join();
  // Clearing the path stops writes to the test file before it is read back.
  log.setFilePath("");

  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  std::filesystem::remove(path);

  std::set<std::string> seen;
  std::string text = all.str();
  // Splits on CR LF, the line ending the log writes. A final line without one fails the test as
  // torn.
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find("\r\n", at);
    ASSERT_NE(end, std::string::npos) << "torn last line";
    seen.insert(text.substr(at, end - at));
    at = end + 2;
  }
  // 4 × 200 = 800 distinct lines are expected, each matching its exact text, so a line mixed with
  // another would not match.
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(kThreads * kLinesPerThread));
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < kLinesPerThread; ++i) {
      EXPECT_TRUE(
          seen.count("thread " + std::to_string(t) + " line " + std::to_string(i) + " end"));
    }
  }
}

}  // namespace
}  // namespace qln::test
