#include "Core/CAppData.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "ApplicationFixture.h"
#include "Core/CMemoryReaderStatic.h"
#include "support/LogCapture.h"

namespace qln {
namespace {

class CAppDataTest : public test::ApplicationFixture {
 protected:
  CAppData& local() { return *app().appData("local"); }

  static std::string itemText(const std::vector<std::uint8_t>& content) {
    CMemoryReaderStatic reader(content.data(), content.size());
    std::string text;
    EXPECT_FALSE(reader.readString(text));
    return text;
  }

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
  ASSERT_FALSE(local().writeItem(kDefaultItem, stringContent("Amber")));
  restartApplication();
  std::vector<std::uint8_t> content;
  ASSERT_FALSE(local().readItem(kDefaultItem, content));
  EXPECT_EQ(itemText(content), "Amber");
  // The user file is a block with the default's ID, and no temporary is left.
  std::size_t files = 0;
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
  EXPECT_EQ(log.count("Application data file '" + file.string() + "' ignored: @qlnstr_"), 1u);
  EXPECT_TRUE(std::filesystem::exists(file));
}

TEST_F(CAppDataTest, ItemWithNeitherFileNorDefaultFails) {
  std::vector<std::uint8_t> content = {1, 2, 3};
  CErrorPtr error = local().readItem("absent", content);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->identifier(), "@qlnstr_CAppData_readItem_NoItem");
  EXPECT_EQ(content, (std::vector<std::uint8_t>{1, 2, 3}));
}

struct Recorder : CAppData::CListener {
  void onAppDataChanged(CAppData&, std::string_view key) override { keys.emplace_back(key); }
  std::vector<std::string> keys;
};

TEST_F(CAppDataTest, ValuesPersistAcrossRestartsAndTellTheirListeners) {
  Recorder recorder;
  app().appData("group")->addListener("oversampling-level", recorder);
  EXPECT_FALSE(app().appData("group")->value("oversampling-level"));
  ASSERT_FALSE(app().appData("group")->setValue("oversampling-level", "2"));
  ASSERT_FALSE(app().appData("group")->setValue("oversampling-level", "2"));  // unchanged
  ASSERT_FALSE(app().appData("group")->setValue("other", "x"));
  EXPECT_EQ(recorder.keys, std::vector<std::string>{"oversampling-level"});
  app().appData("group")->removeListener(recorder);

  restartApplication();
  EXPECT_EQ(app().appData("group")->value("oversampling-level"), "2");
  EXPECT_EQ(app().appData("group")->value("other"), "x");
  EXPECT_FALSE(app().appData("local")->value("other"));
}

TEST_F(CAppDataTest, UnwritableFolderKeepsTheValueHeld) {
  ASSERT_FALSE(local().setValue("kept", "1"));
  // A file where the store's folder should be makes every write fail.
  const std::filesystem::path blocked = folder / "blocked";
  { std::ofstream(blocked) << "x"; }
  local().setBaseFolder((blocked / "sub").string());
  ASSERT_FALSE(local().value("kept"));
  EXPECT_TRUE(local().setValue("kept", "2"));
  EXPECT_FALSE(local().value("kept"));
}

}  // namespace
}  // namespace qln
