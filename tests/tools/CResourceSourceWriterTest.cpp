/*
 * Checks that the resource source writer turns each added blob into a 16-byte-aligned byte array
 * led by its length as four little-endian bytes, and lists the blobs in a directory of array and
 * escaped-name pairs. The directory ends with a null pair and is returned by an accessor with the
 * configured name. The file also checks that resource lists reject malformed lines, reporting the
 * line number. It checks that the packer stores a string block as a length-prefixed payload
 * without the text's line end, and rejects a bad block id.
 */
#include "CResourceSourceWriter.h"

#include <gtest/gtest.h>

#include <string>

#include "CResourcePacker.h"
#include "Core/CLittleEndian.h"
#include "Core/CMemoryReaderStatic.h"

namespace qln::test {
namespace {

TEST(CResourceSourceWriterTest, BlobsAreLengthPrefixedAlignedArraysInAnEscapedDirectory) {
  CResourceSourceWriter writer("Product.h", "productDirectory");
  const std::uint8_t bytes[] = {0x01, 0xAB, 0xFF};
  ASSERT_FALSE(writer.add("../Gfx/a\"b\\c\td.fnt", bytes));
  // An empty blob still gets an array, holding only its zero length prefix.
  ASSERT_FALSE(writer.add("empty", {}));
  const std::string source = writer.source();
  EXPECT_NE(source.find("#include \"Product.h\""), std::string::npos);
  EXPECT_NE(source.find("alignas(16) const std::uint8_t kResource0[] = {\n"
                        "    0x03, 0x00, 0x00, 0x00,\n"
                        "    0x01, 0xab, 0xff,\n};"),
            std::string::npos)
      << source;
  EXPECT_NE(source.find("kResource1[] = {\n    0x00, 0x00, 0x00, 0x00,\n};"), std::string::npos);
  EXPECT_NE(source.find("    {kResource0, \"../Gfx/a\\\"b\\\\c\\011d.fnt\"},\n"
                        "    {kResource1, \"empty\"},\n"
                        "    {nullptr, nullptr},\n"),
            std::string::npos)
      << source;
  EXPECT_NE(source.find("const qln::CResourceEntry* productDirectory() { return kDirectory; }"),
            std::string::npos);
}

TEST(CResourceSourceWriterTest, ListLinesNeedANameAndAFile) {
  // A name with no tab-separated file, a file with no name, and a name whose file is empty are
  // each rejected.
  for (const char* list : {"name-only\n", "\tfile-only\n", "ok\t\n"}) {
    CResourceSourceWriter writer("Product.h", "productDirectory");
    CErrorPtr error = writer.addList(std::string("\n") + list, "resources.list");
    ASSERT_TRUE(error) << list;
    EXPECT_EQ(error->identifier(), "@qlnstr_CResourceSourceWriter_addList_BadLine");
    EXPECT_NE(error->message().find("Line 2"), std::string::npos) << error->message();
  }
}

TEST(CResourcePackerTest, StringBlockHoldsTheStreamStringWithoutTheTextFilesLineEnd) {
  std::vector<std::uint8_t> block;
  // withoutLineEnd drops the "\r\n", so only the four letters are packed.
  ASSERT_FALSE(
      CResourcePacker::packString("dstr", CResourcePacker::withoutLineEnd("Gray\r\n"), block));
  CMemoryReaderStatic reader(block.data(), block.size());
  std::vector<std::uint8_t> payload;
  // The payload is read back under the same four-character id it was packed with.
  ASSERT_FALSE(reader.readCompressedData(payload, CLittleEndian::packChars("dstr")));
  // The stored string is its length as four little-endian bytes, then its bytes, with no
  // terminator.
  EXPECT_EQ(payload, (std::vector<std::uint8_t>{4, 0, 0, 0, 'G', 'r', 'a', 'y'}));

  // The three-character id "dat" fails id parsing, even with an empty payload, while the
  // four-character "dstr" above is accepted.
  CErrorPtr error = CResourcePacker::packBytes("dat", {}, block);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->identifier(), "@qlnstr_CResourcePacker_parseId_BadId");
}

}  // namespace
}  // namespace qln::test
