/*
 * Runs a full application whose resources hold a compressed block of two named presets, declares
 * it as application data "states", and checks that a state-names reference reads one state per
 * preset. The fixture builds the block and creates and inits the application in a temporary data
 * folder. The destructor destroys the application before deleting the folder.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "Audio/CAudioParamInfo.h"
#include "Core/CApplication.h"
#include "Core/CLittleEndian.h"
#include "EmberlineCreatorTables.h"
#include "support/AppDataDeclaration.h"
#include "support/ParamFixture.h"
#include "support/TempPath.h"

namespace qln::test {
namespace {

// An application whose local store has the embedded item "states": an
// "alst" block with a u32 version and a bank of two presets.
class CAudioParamStateNamesTest : public ::testing::Test {
 protected:
  CAudioParamStateNamesTest() {
    RecordBytes content;
    // A version word, an empty string and a count of two presets. The first preset has one entry,
    // "mu", of three bytes, and the second has none.
    content.u32(1).str("").u32(2);
    content.str("QLKR:Warm;W").u32(1).str("mu").u32(3);
    content.bytes.insert(content.bytes.end(), {1, 2, 3});
    content.str("QLKR:5842").u32(0);
    CWriteSeqBuffer block;
    EXPECT_FALSE(block.writeCompressedData(content.bytes, CLittleEndian::packChars("alst")));
    // The resource is the block's size as a u32 followed by the block itself.
    blob = RecordBytes().u32(static_cast<std::uint32_t>(block.getSize())).bytes;
    std::vector<std::uint8_t> bytes;
    block.copyTo(bytes);
    blob.insert(blob.end(), bytes.begin(), bytes.end());
    directory[0] = {blob.data(), "AppDataLocal_states"};
    folder = uniqueTempPath("qln-states");
    CApplicationSetup setup;
    setup.creatorTables = emberlineCreatorTables();
    setup.resources = directory;
    setup.sharedDefinition = "";
    setup.dataFolder = folder.string();
    EXPECT_FALSE(CApplication::create(setup));
    EXPECT_FALSE(CApplication::instance()->init());
    declareAppData(*CObject::sharedRoot(), "states", "Emberline/states|AppDataLocal_states");
  }
  ~CAudioParamStateNamesTest() override {
    CApplication::destroy();
    std::filesystem::remove_all(folder);
  }

  std::vector<std::uint8_t> blob;
  CResourceEntry directory[2] = {};
  std::filesystem::path folder;
};

TEST_F(CAudioParamStateNamesTest, ReferenceTakesOneStatePerPresetOfTheStoredBank) {
  CObject owner;
  for (const char* reference : {"@states", "@/states"}) {
    CAudioParamInfo info;
    ASSERT_FALSE(info.parseStateNames(owner, reference));
    // Each state name is the preset name after the colon, split at the semicolon into long and
    // short. "5842" has no short part and reuses its long one.
    EXPECT_EQ(info.stateLongNames, (std::vector<std::string>{"Warm", "5842"}));
    EXPECT_EQ(info.stateShortNames, (std::vector<std::string>{"W", "5842"}));
  }
  CAudioParamInfo info;
  CErrorPtr error = info.parseStateNames(owner, "@nothing");
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message(),
            "@qlnstr_CAudioParamInfo_parseStateNames_NoData No state names data available in "
            "'@nothing'.");
}

}  // namespace
}  // namespace qln::test
