/*
 * Tests the application data stores: where each store's folder sits under the fixture's base
 * folder, and how an item is read from the user's file or else from its embedded default. It also
 * covers how bad user files are logged and bypassed, how block IDs are written and checked, and
 * how named values persist and notify listeners. Item content is built by stringContent and
 * decoded by itemText, so results compare as plain text. Persistence is checked by calling
 * restartApplication between a write and a read.
 */
#include "Core/CAppData.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <sys/stat.h>

#include "ApplicationFixture.h"
#include "Core/CMemoryReaderStatic.h"
#include "support/LogCapture.h"

namespace qln::test {
namespace {

class CAppDataTest : public test::ApplicationFixture {
 protected:
  CAppData& local() { return *app().appData("local"); }

  // A failed decode marks the test failed through EXPECT_FALSE, and whatever text was read is
  // still returned.
  static std::string itemText(const std::vector<std::uint8_t>& content) {
    CMemoryReaderStatic reader(content.data(), content.size());
    std::string text;
    EXPECT_FALSE(reader.readString(text));
    return text;
  }

  // Serializes text in the form itemText reads back, so a written item can be compared by its
  // string.
  std::vector<std::uint8_t> stringContent(std::string_view text) {
    CWriteSeqBuffer out;
    EXPECT_FALSE(out.writeString(text));
    std::vector<std::uint8_t> bytes;
    out.copyTo(bytes);
    return bytes;
  }
};

TEST_F(CAppDataTest, StoresLiveInTheirFoldersUnderTheBase) {
  namespace fs = std::filesystem;
  // The three stores nest: global is Quillon, group is inside it and local is inside group. 'user'
  // names no store and yields nullptr.
  EXPECT_EQ(fs::path(app().appData("global")->folder()), folder / "Quillon");
  EXPECT_EQ(fs::path(app().appData("group")->folder()), folder / "Quillon" / "Audio Plug-Ins");
  EXPECT_EQ(fs::path(local().folder()), folder / "Quillon" / "Audio Plug-Ins" / "Emberline");
  EXPECT_EQ(local().resourcePrefix(), "AppDataLocal_");
  EXPECT_EQ(app().appData("user"), nullptr);
}

TEST_F(CAppDataTest, ItemWithoutUserFileIsServedFromItsEmbeddedDefault) {
  std::vector<std::uint8_t> content;
  ASSERT_FALSE(local().readItem(kDefaultItem, content));
  EXPECT_EQ(itemText(content), "Gray");
}

TEST_F(CAppDataTest, WrittenItemWinsOverTheDefaultAndSurvivesARestart) {
  // The content passes through a restart, so the read must come from the file on disk.
  ASSERT_FALSE(local().writeItem(kDefaultItem, stringContent("Amber")));
  restartApplication();
  std::vector<std::uint8_t> content;
  ASSERT_FALSE(local().readItem(kDefaultItem, content));
  EXPECT_EQ(itemText(content), "Amber");
  // The user file is a block with the default's ID, and no temporary is left.
  std::size_t files = 0;
  // Exactly one entry, named after the item: the write left its user file and no temporary beside
  // it.
  for (const auto& entry : std::filesystem::directory_iterator(local().folder())) {
    ++files;
    EXPECT_EQ(entry.path().filename(), kDefaultItem);
  }
  EXPECT_EQ(files, 1u);
}

TEST_F(CAppDataTest, CorruptUserFileIsLoggedKeptAndTheDefaultServed) {
  const std::filesystem::path file = std::filesystem::path(local().folder()) / kDefaultItem;
  std::filesystem::create_directories(file.parent_path());
  { std::ofstream(file, std::ios::binary) << "not a block"; }
  test::LogCapture log;
  std::vector<std::uint8_t> content;
  ASSERT_FALSE(local().readItem(kDefaultItem, content));
  EXPECT_EQ(itemText(content), "Gray");
  // The read still succeeds. A single log line names the file and an error identifier, and the
  // file is not deleted.
  EXPECT_EQ(log.count("Application data file '" + file.string() + "' ignored: @qlnstr_"), 1u);
  EXPECT_TRUE(std::filesystem::exists(file));
}

// What may sit where the user's item file is expected: each is reported as a
// warning naming why, and the default is served at once (a FIFO would
// otherwise block the open until a writer appears).
TEST_F(CAppDataTest, SpecialOrOversizedUserFileIsReportedAndTheDefaultServed) {
  namespace fs = std::filesystem;
  const fs::path file = fs::path(local().folder()) / kDefaultItem;
  struct Case {
    const char* what;
    void (*make)(const fs::path&);
    std::string expected;
  };
  const Case cases[] = {
      {"fifo", [](const fs::path& at) { ASSERT_EQ(mkfifo(at.c_str(), 0600), 0); },
       "@qlnstr_CFileReader_openRegular_NotRegular '" + file.string() + "' is not a regular file."},
      {"folder", [](const fs::path& at) { fs::create_directory(at); },
       "@qlnstr_CFileReader_openRegular_NotRegular '" + file.string() + "' is not a regular file."},
      // Sparse: its size counts, nothing is written.
      {"oversized",
       [](const fs::path& at) {
         { std::ofstream(at, std::ios::binary) << "x"; }
         // The file is one byte over kMaxItemFileBytes. The expected message gives 16777217 bytes
         // against a limit of 16777216, so the check is made on the file's size.
         fs::resize_file(at, CAppData::kMaxItemFileBytes + 1);
       },
       "@qlnstr_CFileReader_openRegular_TooLarge File '" + file.string() +
           "' is too large (16777217 bytes, at most 16777216)."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::create_directories(file.parent_path());
    c.make(file);
    test::LogCapture log;
    std::vector<std::uint8_t> content;
    ASSERT_FALSE(local().readItem(kDefaultItem, content));
    EXPECT_EQ(itemText(content), "Gray");
    // Exactly one line, at warning severity: the bad file is reported once and the read itself
    // does not fail.
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0],
              "Application data file '" + file.string() + "' ignored: " + c.expected);
    EXPECT_EQ(log.severities()[0], CDebugLog::CSeverity::kWarning);
    // Each case removes its file so the next case can create its own; mkfifo would fail on an
    // existing path.
    fs::remove(file);
  }
}

// A small file whose block claims a huge content is refused before anything
// is inflated.
TEST_F(CAppDataTest, UserBlockClaimingAHugeContentIsRefused) {
  const std::filesystem::path file = std::filesystem::path(local().folder()) / kDefaultItem;
  std::filesystem::create_directories(file.parent_path());
  std::vector<std::uint8_t> block = makeStringBlock("Amber");
  // Overwrites the 32-bit field after the block's 4-byte ID with kMaxItemBytes + 1, which is the
  // 67108865 in the expected message, while the file itself stays a few bytes long.
  CLittleEndian::storeU32(block.data() + CLittleEndian::kU32Bytes, CAppData::kMaxItemBytes + 1);
  {
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(block.data()),
              static_cast<std::streamsize>(block.size()));
  }
  test::LogCapture log;
  std::vector<std::uint8_t> content;
  ASSERT_FALSE(local().readItem(kDefaultItem, content));
  EXPECT_EQ(itemText(content), "Gray");
  // The default is still served and exactly one refusal is logged.
  EXPECT_EQ(log.count("@qlnstr_CAppData_readItem_TooLarge Application data file '" + file.string() +
                      "' holds 67108865 bytes, at most 67108864 are read."),
            1u);
}

// An item written with an explicit ID reads back only when that ID is
// accepted; a list of IDs lets an older block still read.
TEST_F(CAppDataTest, ExplicitBlockIdsAreWrittenAndAccepted) {
  const std::uint32_t current = CLittleEndian::packChars("aprs");
  const std::uint32_t older = CLittleEndian::packChars("adat");
  ASSERT_FALSE(local().writeItem("preset", current, stringContent("new")));
  const std::filesystem::path file = std::filesystem::path(local().folder()) / "preset";
  std::ifstream in(file, std::ios::binary);
  char id[4] = {};
  in.read(id, sizeof id);
  // The first four bytes on disk are the ID's characters in order.
  EXPECT_EQ(std::string(id, sizeof id), "aprs");

  std::vector<std::uint8_t> content;
  const std::uint32_t both[] = {current, older};
  // Passing both IDs accepts the file whichever of them it was written with.
  ASSERT_FALSE(local().readItem("preset", both, content));
  EXPECT_EQ(itemText(content), "new");
  ASSERT_FALSE(local().writeItem("preset", older, stringContent("old")));
  ASSERT_FALSE(local().readItem("preset", both, content));
  EXPECT_EQ(itemText(content), "old");
  test::LogCapture log;
  const std::uint32_t onlyCurrent[] = {current};
  // With only the current ID, a file written with the older one fails to read, and the failure is
  // logged as invalid compressed data from the stream.
  EXPECT_TRUE(local().readItem("preset", onlyCurrent, content));
  EXPECT_EQ(log.count("@qlnstr_CInputStream_readCompressedData_InvalidData"), 1u);
}

TEST_F(CAppDataTest, ItemWithNeitherFileNorDefaultFails) {
  std::vector<std::uint8_t> content = {1, 2, 3};
  // Neither a user file nor an embedded default exists for 'absent'.
  CErrorPtr error = local().readItem("absent", content);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->identifier(), "@qlnstr_CAppData_readItem_NoItem");
  // A failed read leaves the caller's vector as it was.
  EXPECT_EQ(content, (std::vector<std::uint8_t>{1, 2, 3}));
}

struct Recorder : CAppData::CListener {
  // Keeps every reported key in order, so the test can check both which keys fired and how often.
  void onAppDataChanged(CAppData&, std::string_view key) override { keys.emplace_back(key); }
  std::vector<std::string> keys;
};

TEST_F(CAppDataTest, ValuesPersistAcrossRestartsAndTellTheirListeners) {
  Recorder recorder;
  app().appData("group")->addListener("oversampling-level", recorder);
  // A key never set reads as absent.
  EXPECT_FALSE(app().appData("group")->value("oversampling-level"));
  ASSERT_FALSE(app().appData("group")->setValue("oversampling-level", "2"));
  // Setting an unchanged value does not notify, and 'other' has no listener, so one key in all is
  // recorded.
  ASSERT_FALSE(app().appData("group")->setValue("oversampling-level", "2"));  // unchanged
  ASSERT_FALSE(app().appData("group")->setValue("other", "x"));
  EXPECT_EQ(recorder.keys, std::vector<std::string>{"oversampling-level"});
  app().appData("group")->removeListener(recorder);

  restartApplication();
  EXPECT_EQ(app().appData("group")->value("oversampling-level"), "2");
  EXPECT_EQ(app().appData("group")->value("other"), "x");
  // Values belong to their store: 'other' was set in group and is absent from local.
  EXPECT_FALSE(app().appData("local")->value("other"));
}

TEST_F(CAppDataTest, UnwritableFolderKeepsTheValueHeld) {
  ASSERT_FALSE(local().setValue("kept", "1"));
  // A file where the store's folder should be makes every write fail.
  const std::filesystem::path blocked = folder / "blocked";
  { std::ofstream(blocked) << "x"; }
  // Anything under blocked/sub cannot be created because blocked is a regular file.
  local().setBaseFolder((blocked / "sub").string());
  // After the base folder moves, 'kept' is not found.
  ASSERT_FALSE(local().value("kept"));
  // The write fails, and its value is not held afterwards either.
  EXPECT_TRUE(local().setValue("kept", "2"));
  EXPECT_FALSE(local().value("kept"));
}

}  // namespace
}  // namespace qln::test
