#include "Core/CAtomicFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "support/TempPath.h"

namespace qln::test {
namespace {

namespace fs = std::filesystem;

class CAtomicFileTest : public ::testing::Test {
 protected:
  CAtomicFileTest() { fs::create_directories(folder); }
  ~CAtomicFileTest() override { fs::remove_all(folder); }

  fs::path touch(const std::string& name, std::chrono::seconds age) {
    const fs::path file = folder / name;
    { std::ofstream(file, std::ios::binary) << "partial"; }
    fs::last_write_time(file, fs::file_time_type::clock::now() - age);
    return file;
  }
  std::set<std::string> names() const {
    std::set<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder)) {
      found.insert(entry.path().filename().string());
    }
    return found;
  }

  fs::path folder = test::uniqueTempPath("qln-atomic");
};

// A write killed half-way leaves its temporary; the next save of the same
// file removes it, and nothing else: not another file's temporaries, not
// names that only look alike, not a temporary so young that its write may
// still be running, and not what a link leads to.
TEST_F(CAtomicFileTest, NextWriteRemovesOnlyItsOwnStaleTemporaries) {
  const std::chrono::seconds old = CAtomicFile::kStaleAge + std::chrono::seconds(60);
  touch("settings.tmp-123-456-7", old);
  touch("settings.tmp-9-8-7", old);
  touch("other.tmp-1-2-3", old);
  touch("settings.tmp-1-2", old);
  touch("settings.tmp-1-2-3.bak", old);
  touch("settings.tmp-a-2-3", old);
  touch("settings.tmp-4-5-6", std::chrono::seconds(0));
  const fs::path outside = folder / "elsewhere";
  fs::create_directory(outside);
  { std::ofstream(outside / "kept", std::ios::binary) << "x"; }
  fs::create_directory_symlink(outside, folder / "settings.tmp-7-7-7");

  const std::uint8_t bytes[] = {1, 2, 3};
  ASSERT_FALSE(CAtomicFile::write((folder / "settings").string(), bytes));
  EXPECT_EQ(names(),
            (std::set<std::string>{"settings", "other.tmp-1-2-3", "settings.tmp-1-2",
                                   "settings.tmp-1-2-3.bak", "settings.tmp-a-2-3",
                                   "settings.tmp-4-5-6", "elsewhere", "settings.tmp-7-7-7"}));
  EXPECT_TRUE(fs::exists(outside / "kept"));
  EXPECT_EQ(fs::file_size(folder / "settings"), sizeof bytes);
}

}  // namespace
}  // namespace qln::test
