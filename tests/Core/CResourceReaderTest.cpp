/*
 * Checks CResourceReader and CDataSet against an active CResourceMap and real files. A name found
 * in the active map is served straight from its embedded blob even when a file of that name
 * exists; other names open files from disk. The fixture writes two files to a fresh temporary
 * folder and builds a map that embeds one of their paths. It installs that map as the active map
 * for each test and restores the previous one afterwards. Calls returning CErrorPtr give null on
 * success.
 */
#include "Core/CResourceReader.h"

#include <gtest/gtest.h>

#include "support/TempPath.h"

#include <filesystem>
#include <fstream>
#include <string>

#include "Core/CDataSet.h"
#include "Core/CResourceMap.h"

namespace qln::test {
namespace {

// Blobs of the test directory: a u32 length, then the bytes.
const std::uint8_t kMemoryBlob[] = {6, 0, 0, 0, 'm', 'e', 'm', 'o', 'r', 'y'};
const std::uint8_t kOtherBlob[] = {5, 0, 0, 0, 'o', 't', 'h', 'e', 'r'};

// A file named like an embedded resource, a file that is not embedded, and a
// resource map that holds the former.
class CResourceReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = test::uniqueTempPath("qln-resources");
    std::filesystem::create_directories(folder);
    shadowed = (folder / "shadowed.bin").string();
    plain = (folder / "plain.bin").string();
    // The file bytes differ from the embedded blob, so the tests can tell which one was read.
    std::ofstream(shadowed, std::ios::binary) << "file bytes";
    std::ofstream(plain, std::ios::binary) << "plain file";
    // The first entry is keyed by the file's full path, so it shadows that file. "other" exists
    // only in memory.
    const CResourceEntry directory[] = {
        {kMemoryBlob, shadowed.c_str()}, {kOtherBlob, "other"}, {nullptr, nullptr}};
    map.addDirectory(directory);
    // setActive hands back the map it replaced, which TearDown puts back.
    previous = CResourceMap::setActive(&map);
  }

  void TearDown() override {
    CResourceMap::setActive(previous);
    std::filesystem::remove_all(folder);
  }

  // Reads the whole resource in one call sized by getSize. A failure in either call shows up as a
  // test failure rather than stopping the helper.
  static std::string readRest(CResourceReader& reader) {
    std::uint64_t size = 0;
    EXPECT_FALSE(reader.getSize(size));
    std::string text(static_cast<std::size_t>(size), '\0');
    EXPECT_FALSE(reader.read(text.data(), text.size()));
    return text;
  }

  std::filesystem::path folder;
  std::string shadowed;
  std::string plain;
  std::string missing = "no-such-resource.bin";
  // Declared after the path strings, so it is destroyed before the string its first entry was
  // named from.
  CResourceMap map;
  CResourceMap* previous = nullptr;
};

TEST_F(CResourceReaderTest, EmbeddedNameIsServedInPlaceEvenWhenAFileHasIt) {
  CResourceReader reader;
  ASSERT_FALSE(reader.open(shadowed));
  EXPECT_TRUE(reader.isEmbedded());
  std::size_t available = 0;
  // Direct memory points past the 4-byte length, so the reader hands out the embedded bytes
  // without a copy.
  EXPECT_EQ(reader.getDirectMemory(available), kMemoryBlob + 4);
  EXPECT_EQ(available, 6u);
  EXPECT_EQ(readRest(reader), "memory");
}

TEST_F(CResourceReaderTest, OtherNamesAreReadFromFiles) {
  CResourceReader reader;
  // Opening an embedded name and then a file shows that one reader can be reopened, with the
  // second open replacing the first.
  ASSERT_FALSE(reader.open("other"));
  ASSERT_FALSE(reader.open(plain));
  EXPECT_FALSE(reader.isEmbedded());
  std::size_t available = 0;
  // A file-backed reader has no direct memory and reports null.
  EXPECT_EQ(reader.getDirectMemory(available), nullptr);
  EXPECT_EQ(readRest(reader), "plain file");
}

TEST_F(CResourceReaderTest, MissingFileFailsWithTheFileReadersMessageAndThisLocation) {
  CResourceReader reader;
  CErrorPtr error = reader.open(missing);
  ASSERT_TRUE(error);
  // The error is the file reader's own, with the missing name in its message.
  EXPECT_EQ(error->identifier(), "@qlnstr_CFileReader_open_OpenError");
  EXPECT_NE(error->message().find(missing), std::string::npos);
  ASSERT_GE(error->locations().size(), 2u);
  // Its second recorded location lies in the resource reader's source.
  EXPECT_STREQ(error->locations()[1].file, "libqln/Sources/Core/CResourceReader.cpp");
}

TEST_F(CResourceReaderTest, DataSetKeepsEmbeddedBytesInPlaceAndFileBytesInACopy) {
  CDataSet dataSet;
  // An embedded load points into the blob itself, with no copy.
  ASSERT_FALSE(dataSet.load(shadowed));
  EXPECT_TRUE(dataSet.isEmbedded());
  EXPECT_EQ(dataSet.bytes().data(), kMemoryBlob + 4);
  EXPECT_EQ(dataSet.bytes().size(), 6u);

  ASSERT_FALSE(dataSet.load(plain));
  EXPECT_FALSE(dataSet.isEmbedded());
  // A file load holds its own copy of the file's bytes.
  EXPECT_EQ(std::string(dataSet.bytes().begin(), dataSet.bytes().end()), "plain file");
  EXPECT_EQ(dataSet.resourceName(), plain);
}

TEST_F(CResourceReaderTest, FailedDataSetLoadKeepsWhatItHeld) {
  CDataSet dataSet;
  ASSERT_FALSE(dataSet.load("other"));
  CErrorPtr error = dataSet.load(missing);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->identifier(), "@qlnstr_CFileReader_open_OpenError");
  // A failed load leaves the data set as it was: still loaded, still named "other", and still
  // pointing at its embedded bytes.
  EXPECT_TRUE(dataSet.isLoaded());
  EXPECT_EQ(dataSet.resourceName(), "other");
  EXPECT_EQ(dataSet.bytes().data(), kOtherBlob + 4);
}

}  // namespace
}  // namespace qln::test
