/*
 * Tests CFileReader and CFileWriter against a fresh temporary folder that each test creates in
 * SetUp and deletes in TearDown. It covers a round trip of typed values and a compressed block,
 * and position, skip, full and streamed reads. It also covers append versus rewrite modes, open
 * failures whose messages carry the path, mode and errno, and calls made after close. The contents
 * helper reads files with std::ifstream, so content checks do not depend on the reader under test.
 */
#include "Core/CFileReader.h"

#include <gtest/gtest.h>

#include "support/TempPath.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Core/CFileWriter.h"
#include "Core/CLittleEndian.h"

namespace qln::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

class CFileReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = test::uniqueTempPath("qln-files");
    // Clearing the folder before creating it keeps files from an earlier run at the same path out
    // of the test.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
  }
  void TearDown() override { std::filesystem::remove_all(folder); }

  std::string path(const char* leaf) const { return (folder / leaf).string(); }

  // ASSERT_* inside a void helper returns only from the helper, so a failure here is recorded but
  // the calling test goes on.
  static void writeFile(const std::string& name, CFileWriter::Mode mode, const std::string& text) {
    CFileWriter writer;
    ASSERT_FALSE(writer.open(name, mode));
    ASSERT_FALSE(writer.write(text.data(), text.size()));
    ASSERT_FALSE(writer.close());
  }

  static std::string contents(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  std::filesystem::path folder;
};

TEST_F(CFileReaderTest, RecordsWrittenToAFileReadBack) {
  const std::string name = path("record.bin");
  const Bytes block = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  {
    CFileWriter writer;
    ASSERT_FALSE(writer.open(name, CFileWriter::Mode::kRewrite));
    ASSERT_FALSE(writer.writeU32(1));
    ASSERT_FALSE(writer.writeString("Dense Lows"));
    ASSERT_FALSE(writer.writeDouble(0.25));
    // The writer and reader are given the same packed id, and the reader checks it against the one
    // stored in the block.
    ASSERT_FALSE(writer.writeCompressedData(block, CLittleEndian::packChars("adat")));
    std::uint64_t position = 0;
    ASSERT_FALSE(writer.getPosition(position));
    std::uint64_t size = 0;
    ASSERT_FALSE(writer.getSize(size));
    // All writes append in sequence, so after the last one the position equals the file size.
    EXPECT_EQ(size, position);
    ASSERT_FALSE(writer.close());
  }
  CFileReader reader;
  ASSERT_FALSE(reader.open(name));
  EXPECT_EQ(reader.getName(), name);
  std::uint32_t version = 0;
  std::string text;
  double real = 0;
  Bytes out;
  ASSERT_FALSE(reader.readU32(version));
  ASSERT_FALSE(reader.readString(text));
  ASSERT_FALSE(reader.readDouble(real));
  ASSERT_FALSE(reader.readCompressedData(out, CLittleEndian::packChars("adat")));
  EXPECT_EQ(version, 1u);
  EXPECT_EQ(text, "Dense Lows");
  EXPECT_EQ(real, 0.25);
  EXPECT_EQ(out, block);
}

TEST_F(CFileReaderTest, PositionSkipAndReadingPastTheEnd) {
  const std::string name = path("ten.bin");
  writeFile(name, CFileWriter::Mode::kRewrite, "0123456789");
  CFileReader reader;
  ASSERT_FALSE(reader.open(name));
  std::int32_t size = 0;
  ASSERT_FALSE(reader.getSizeInt(size));
  EXPECT_EQ(size, 10);
  ASSERT_FALSE(reader.skip(3));
  // A skip of zero succeeds and leaves the position alone: after skipping 3, the next two bytes
  // read are "34".
  ASSERT_FALSE(reader.skip(0));
  char two[2] = {};
  ASSERT_FALSE(reader.read(two, 2));
  EXPECT_EQ(std::string(two, 2), "34");
  // setPosition is absolute, so position 8 leaves only "89" of the ten bytes.
  ASSERT_FALSE(reader.setPosition(8));
  std::int32_t position = 0;
  ASSERT_FALSE(reader.getPositionInt(position));
  EXPECT_EQ(position, 8);

  char rest[5] = {};
  std::size_t got = 0;
  // readStreamed reports a short count instead of failing: asking for 5 from position 8 of 10
  // gives got = 2.
  ASSERT_FALSE(reader.readStreamed(rest, sizeof rest, got));
  EXPECT_EQ(got, 2u);
  ASSERT_FALSE(reader.setPosition(7));
  // read needs the full count: from position 7 only 3 of the 5 requested bytes exist, and the
  // message names both numbers.
  CErrorPtr error = reader.read(rest, sizeof rest);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message(), "@qlnstr_CFileReader_read_ReadBeyondEnd Unable to read from file '" +
                                  name + "' (required 5 bytes, read 3 bytes).");
}

TEST_F(CFileReaderTest, AppendKeepsAndRewriteReplaces) {
  const std::string name = path("log.txt");
  // Append mode on a file that does not exist yet creates it.
  writeFile(name, CFileWriter::Mode::kAppend, "abc");
  EXPECT_EQ(contents(name), "abc");
  writeFile(name, CFileWriter::Mode::kAppend, "de");
  EXPECT_EQ(contents(name), "abcde");
  writeFile(name, CFileWriter::Mode::kRewrite, "x");
  EXPECT_EQ(contents(name), "x");
}

TEST_F(CFileReaderTest, OpenFailuresNameTheFileAndTheError) {
  const std::string missing = path("missing.bin");
  CFileReader reader;
  // The error number in the message is the errno of the failed open, here ENOENT for a missing
  // file.
  CErrorPtr readError = reader.open(missing);
  ASSERT_TRUE(readError);
  EXPECT_EQ(readError->message(), "@qlnstr_CFileReader_open_OpenError Unable to open file '" +
                                      missing + "' for reading (error " + std::to_string(ENOENT) +
                                      ").");
  // A failed open leaves the reader closed.
  EXPECT_FALSE(reader.isOpen());

  const std::string noFolder = path("no-folder/out.bin");
  CFileWriter writer;
  // The writer's messages name the mode, "appending" or "rewriting", and fail with ENOENT when the
  // parent folder does not exist.
  CErrorPtr appendError = writer.open(noFolder, CFileWriter::Mode::kAppend);
  ASSERT_TRUE(appendError);
  EXPECT_EQ(appendError->message(), "@qlnstr_CFileWriter_open_OpenError Unable to open file '" +
                                        noFolder + "' for appending (error " +
                                        std::to_string(ENOENT) + ").");
  CErrorPtr rewriteError = writer.open(noFolder, CFileWriter::Mode::kRewrite);
  ASSERT_TRUE(rewriteError);
  EXPECT_EQ(rewriteError->message(), "@qlnstr_CFileWriter_open_OpenError Unable to open file '" +
                                         noFolder + "' for rewriting (error " +
                                         std::to_string(ENOENT) + ").");
}

TEST_F(CFileReaderTest, OperationsOnAClosedFileFail) {
  const std::string name = path("closed.bin");
  writeFile(name, CFileWriter::Mode::kRewrite, "data");
  CFileReader reader;
  ASSERT_FALSE(reader.open(name));
  ASSERT_FALSE(reader.close());
  // Closing an already closed reader is not an error.
  ASSERT_FALSE(reader.close());
  std::uint64_t size = 0;
  // After close, getSize fails with EBADF under an identifier of the shared CFileBase, and read
  // fails the same way under its own identifier.
  CErrorPtr sizeError = reader.getSize(size);
  ASSERT_TRUE(sizeError);
  EXPECT_EQ(sizeError->message(), "@qlnstr_CFileBase_getSize_FileSizeError Unable to get file's '" +
                                      name + "' size (error " + std::to_string(EBADF) + ").");
  char byte = 0;
  CErrorPtr readError = reader.read(&byte, 1);
  ASSERT_TRUE(readError);
  EXPECT_EQ(readError->message(), "@qlnstr_CFileReader_read_ReadError Unable to read from file '" +
                                      name + "' (error " + std::to_string(EBADF) + ").");
}

}  // namespace
}  // namespace qln::test
