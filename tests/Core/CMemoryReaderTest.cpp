/*
 * Tests CMemoryReaderStatic, which reads the caller's bytes in place, and CMemoryReader, which
 * keeps its own copy. Reads, skips and positions are traced through direct memory, which returns
 * nullptr with 0 left at the end. Reading or skipping past the end fails without moving the reader
 * or touching the output.
 */
#include "Core/CMemoryReader.h"

#include <gtest/gtest.h>

#include <vector>

namespace qln::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(CMemoryReaderTest, StaticReaderServesItsBytesInPlace) {
  const Bytes bytes = {1, 2, 3, 4, 5};
  CMemoryReaderStatic reader(bytes.data(), bytes.size());
  std::size_t available = 0;
  // Direct memory is the caller's own pointer, with the full 5 bytes available.
  EXPECT_EQ(reader.getDirectMemory(available), bytes.data());
  EXPECT_EQ(available, 5u);

  std::uint8_t two[2] = {};
  ASSERT_FALSE(reader.read(two, 2));
  EXPECT_EQ(two[1], 2);
  ASSERT_FALSE(reader.skip(1));
  EXPECT_EQ(reader.getDirectMemory(available), bytes.data() + 3);
  EXPECT_EQ(available, 2u);
  std::uint64_t position = 0;
  ASSERT_FALSE(reader.getPosition(position));
  EXPECT_EQ(position, 3u);

  std::uint8_t rest[8] = {};
  std::size_t got = 0;
  ASSERT_FALSE(reader.readStreamed(rest, sizeof rest, got));
  EXPECT_EQ(got, 2u);
  EXPECT_EQ(rest[1], 5);
  EXPECT_EQ(reader.getDirectMemory(available), nullptr);
  EXPECT_EQ(available, 0u);
  // At the end readStreamed succeeds again with 0 bytes.
  ASSERT_FALSE(reader.readStreamed(rest, sizeof rest, got));
  EXPECT_EQ(got, 0u);
}

TEST(CMemoryReaderTest, ReadingOrSkippingPastTheEndFailsWithoutMoving) {
  const Bytes bytes = {1, 2, 3};
  CMemoryReaderStatic reader(bytes.data(), bytes.size());
  ASSERT_FALSE(reader.skip(1));
  std::uint8_t out[4] = {9, 9, 9, 9};
  CErrorPtr readError = reader.read(out, 3);
  ASSERT_TRUE(readError);
  EXPECT_EQ(readError->message(),
            "@qlnstr_CMemoryReaderStatic_read_ReadBeyondEnd Unable to read from memory (required 3 "
            "bytes, available 2 bytes).");
  // The failed read left the output alone, and the later read of 2 getting byte 2 shows the failed
  // skip did not move the reader.
  EXPECT_EQ(out[0], 9);
  CErrorPtr skipError = reader.skip(3);
  ASSERT_TRUE(skipError);
  EXPECT_EQ(skipError->message(),
            "@qlnstr_CMemoryReaderStatic_skip_SkipBeyondEnd Unable to skip 3 bytes in memory "
            "(available 2 bytes).");
  ASSERT_FALSE(reader.read(out, 2));
  EXPECT_EQ(out[0], 2);

  // A position set past the end leaves nothing to read.
  ASSERT_FALSE(reader.setPosition(10));
  std::size_t available = 1;
  EXPECT_EQ(reader.getDirectMemory(available), nullptr);
  // EXPECT_TRUE here means read returned an error.
  EXPECT_TRUE(reader.read(out, 1));
  std::uint64_t size = 0;
  ASSERT_FALSE(reader.getSize(size));
  // The size stays 3 whatever the position.
  EXPECT_EQ(size, 3u);
}

TEST(CMemoryReaderTest, OwningReaderKeepsItsOwnCopy) {
  Bytes source = {7, 8, 9};
  CMemoryReader reader;
  reader.open(source.data(), source.size());
  source.assign(3, 0);
  // The source is overwritten and its storage released, yet the reader still gives 7 and 9, so it
  // read from its own copy.
  source.shrink_to_fit();
  std::uint8_t out[3] = {};
  ASSERT_FALSE(reader.read(out, 3));
  EXPECT_EQ(out[0], 7);
  EXPECT_EQ(out[2], 9);

  // Opening again with a vector replaces the earlier content: 2 bytes are now available.
  reader.open(Bytes{1, 2});
  std::size_t available = 0;
  ASSERT_NE(reader.getDirectMemory(available), nullptr);
  EXPECT_EQ(available, 2u);
}

}  // namespace
}  // namespace qln::test
