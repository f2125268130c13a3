/*
 * Checks the resources in the product's resource directory. Default app-data blocks are read
 * through CResourceReader. SharedData.xml must load into an object tree with a fixed top-level
 * order and register the plugin template. The constructor makes this map the active one and clears
 * the template store; the destructor clears the store again and restores the previous map.
 */
#include "EmberlineResources.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "Core/CLittleEndian.h"
#include "Core/CObject.h"
#include "Core/CResourceReader.h"
#include "Core/CTemplateStore.h"
#include "Core/CXMLDataLoader.h"

namespace qln::test {
namespace {

// The product's resource directory installed as the active resource map.
class EmberlineResourcesTest : public ::testing::Test {
 protected:
  EmberlineResourcesTest() {
    map.addDirectory(emberlineResourceDirectory());
    previous = CResourceMap::setActive(&map);
    // Cleared here so that the template lookup in the shared-data test sees only what that load
    // registered.
    CTemplateStore::instance().clear();
  }
  ~EmberlineResourcesTest() override {
    CTemplateStore::instance().clear();
    // Restored in the destructor body, which runs before the map member is destroyed, so the
    // active map never points at a destroyed map.
    CResourceMap::setActive(previous);
  }

  // id holds four characters plus the terminator. packChars turns them into a 32-bit tag, and
  // readCompressedData reads the block with that tag. QLN_TRY returns the first error.
  static CErrorPtr readBlock(const char* name, const char (&id)[5],
                             std::vector<std::uint8_t>& out) {
    CResourceReader reader;
    QLN_TRY(reader.open(name));
    // EXPECT rather than ASSERT, so a block that is not embedded is still read and checked.
    EXPECT_TRUE(reader.isEmbedded()) << name;
    QLN_TRY(reader.readCompressedData(out, CLittleEndian::packChars(id)));
    return nullptr;
  }

  CResourceMap map;
  CResourceMap* previous = nullptr;
};

TEST_F(EmberlineResourcesTest, UiColorNameDefaultIsTheStringGray) {
  const CResourceMap::CResource* resource = map.find("AppDataLocal_uicolor-name");
  ASSERT_NE(resource, nullptr);
  // The block's own length field: L = 8.
  EXPECT_EQ(CLittleEndian::loadU32(resource->data + 4), 8u);
  std::vector<std::uint8_t> payload;
  ASSERT_FALSE(readBlock("AppDataLocal_uicolor-name", "dstr", payload));
  // A little-endian length of 4, followed by the characters of "Gray".
  EXPECT_EQ(payload, (std::vector<std::uint8_t>{4, 0, 0, 0, 'G', 'r', 'a', 'y'}));
}

TEST_F(EmberlineResourcesTest, PlaceholderAppDataDefaultsAreValidEmptyBlocks) {
  const struct {
    const char* name;
    const char id[5];
  } blocks[] = {
      {"AppDataLocal_ui-palette-cache", "adat"},
      {"AppDataLocal_uicolor-palette", "adat"},
      {"AppDataGlobal_uicolor-presets", "adat"},
  };
  for (const auto& block : blocks) {
    // Seeded with a byte, so the empty check below proves the read replaced the payload rather
    // than leaving it untouched.
    std::vector<std::uint8_t> payload = {1};
    CErrorPtr error = readBlock(block.name, block.id, payload);
    // The message is read only when there is an error, which avoids dereferencing a null error.
    EXPECT_FALSE(error) << block.name << ": " << (error ? error->message() : "");
    EXPECT_TRUE(payload.empty()) << block.name;
  }
}

TEST_F(EmberlineResourcesTest, SharedDataLoadsWithTheProjectConstantsAndThePluginTemplate) {
  CObject shared;
  ASSERT_FALSE(CXMLDataLoader::loadXMLData("SharedData.xml", shared));
  const std::vector<CObjectPtr>& top = shared.children();
  const std::size_t kReleases = 9;
  // After the project constants, the declarations of the application data.
  const char* const kAppData[] = {"koren-presets", "uicolor-presets", "uicolor-name",
                                  "uicolor-palette", "ui-palette-cache"};
  const std::size_t kAppDataCount = std::size(kAppData);
  // 9 release notes, then font, is, project and audio, then 5 app-data entries: 18 children in
  // all.
  ASSERT_EQ(top.size(), kReleases + 4 + kAppDataCount);
  for (std::size_t i = 0; i < kReleases; ++i) {
    EXPECT_EQ(top[i]->name(), "whatsnew");
    EXPECT_FALSE(top[i]->getAttr("version").empty());
    const CObject* note = top[i]->findObject(".p.content");
    ASSERT_NE(note, nullptr);
    EXPECT_FALSE(note->getAttr("value").empty());
  }
  EXPECT_EQ(top[kReleases]->name(), "font");
  EXPECT_EQ(top[kReleases + 1]->name(), "is");
  EXPECT_EQ(top[kReleases + 2]->name(), "project");
  // The app-data entries sit at indices 12..16, just after project at 11, and each must declare an
  // .appdata child.
  for (std::size_t i = 0; i < kAppDataCount; ++i) {
    EXPECT_EQ(top[kReleases + 3 + i]->name(), kAppData[i]);
    EXPECT_NE(top[kReleases + 3 + i]->findObject(".appdata"), nullptr) << kAppData[i];
  }
  // audio comes last, at index 17.
  EXPECT_EQ(top[kReleases + 3 + kAppDataCount]->name(), "audio");
  CObject* project = shared.findObject("project");
  ASSERT_NE(project, nullptr);
  EXPECT_EQ(project->getAttr("app-name"), "Emberline");
  EXPECT_EQ(project->getAttr("app-vendor"), "Quillon");
  EXPECT_EQ(project->getAttr("plugin-code"), "222l");
  EXPECT_EQ(project->getAttrInt("window-width"), 624);
  EXPECT_EQ(shared.findObject("audio")->getAttr("plugin-tag"), "plugin");
  // The store was cleared in the constructor, so this template exists only because loading
  // SharedData.xml registered it.
  EXPECT_TRUE(CTemplateStore::instance().find("plugin"));
}

}  // namespace
}  // namespace qln::test
