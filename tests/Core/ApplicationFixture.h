#pragma once

#include <gtest/gtest.h>

#include "support/TempPath.h"

#include <filesystem>
#include <string>
#include <vector>

#include "Core/CApplication.h"
#include "Core/CLittleEndian.h"
#include "Core/CWriteSeqBuffer.h"

namespace qln::test {

// An application over a fresh temporary data folder and a small resource
// directory of its own, without shared definitions; restartApplication()
// ends it and starts another over the same folder, as a new session would.
class ApplicationFixture : public ::testing::Test {
 protected:
  // The embedded default of the local item "colour-name": "dstr" holding "Gray".
  static constexpr const char* kDefaultItem = "colour-name";
  static constexpr const char* kDefaultResource = "AppDataLocal_colour-name";

  ApplicationFixture() {
    folder = test::uniqueTempPath("qln-app");
    std::filesystem::remove_all(folder);
    defaultBlob = makeBlob(makeStringBlock("Gray"));
    directory[0] = {defaultBlob.data(), kDefaultResource};
    directory[1] = {nullptr, nullptr};
    startApplication();
  }

  ~ApplicationFixture() override {
    CApplication::destroy();
    std::filesystem::remove_all(folder);
  }

  void startApplication() {
    CApplicationSetup setup;
    setup.resources = directory;
    setup.sharedDefinition = "";
    setup.dataFolder = folder.string();
    ASSERT_FALSE(CApplication::create(setup));
    ASSERT_FALSE(CApplication::instance()->init());
  }

  void restartApplication() {
    CApplication::destroy();
    startApplication();
  }

  CApplication& app() { return *CApplication::instance(); }

  // A "dstr" compressed block holding one stream string.
  static std::vector<std::uint8_t> makeStringBlock(std::string_view text) {
    CWriteSeqBuffer content;
    EXPECT_FALSE(content.writeString(text));
    std::vector<std::uint8_t> bytes;
    content.copyTo(bytes);
    CWriteSeqBuffer block;
    EXPECT_FALSE(block.writeCompressedData(bytes, CLittleEndian::packChars("dstr")));
    block.copyTo(bytes);
    return bytes;
  }

  // A resource blob: u32 length, then the bytes.
  static std::vector<std::uint8_t> makeBlob(const std::vector<std::uint8_t>& bytes) {
    std::vector<std::uint8_t> blob(CLittleEndian::kU32Bytes);
    CLittleEndian::storeU32(blob.data(), static_cast<std::uint32_t>(bytes.size()));
    blob.insert(blob.end(), bytes.begin(), bytes.end());
    return blob;
  }

  std::filesystem::path folder;
  std::vector<std::uint8_t> defaultBlob;
  CResourceEntry directory[2] = {};
};

}  // namespace qln::test
