/*
 * Checks that the sequential write buffer spreads writes over blocks, reports each block's used
 * bytes and the total, copies everything back in order, and can be reused after clear.
 */
#include "Core/CWriteSeqBuffer.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace qln::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(CWriteSeqBufferTest, WritesFillBlocksThenStartNewOnesOfAtLeastTheBlockSize) {
  Bytes data(31);
  // Each byte holds its own index (0..30), so any byte placed in the wrong block or position fails
  // the comparison.
  std::iota(data.begin(), data.end(), std::uint8_t{0});
  CWriteSeqBuffer buffer(8);
  // 5 opens a block of 8; 5 fills it (3) and opens another (2 of 8); 20 fills
  // that (6) and opens one of 14; 0 changes nothing; 1 opens a fourth of 8.
  std::size_t at = 0;
  for (std::size_t n : {5, 5, 20, 0, 1}) {
    ASSERT_FALSE(buffer.write(data.data() + at, n));
    at += n;
  }
  ASSERT_EQ(buffer.getBlockCount(), 4u);
  // 8 + 8 + 14 + 1 = 31, the sum of the five writes.
  const std::size_t expectedUsed[] = {8, 8, 14, 1};
  std::size_t offset = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    const std::span<const std::uint8_t> block = buffer.getBlock(i);
    ASSERT_EQ(block.size(), expectedUsed[i]) << "block " << i;
    EXPECT_TRUE(
        std::equal(block.begin(), block.end(), data.begin() + static_cast<std::ptrdiff_t>(offset)))
        << "block " << i;
    // The running offset makes block i compare against the data that follows all earlier blocks.
    offset += block.size();
  }
  EXPECT_EQ(buffer.getSize(), 31u);
  Bytes copied;
  buffer.copyTo(copied);
  EXPECT_EQ(copied, data);

  buffer.clear();
  EXPECT_EQ(buffer.getSize(), 0u);
  EXPECT_EQ(buffer.getBlockCount(), 0u);
  const std::uint8_t one = 42;
  ASSERT_FALSE(buffer.write(&one, 1));
  // `copied` still holds 31 bytes here, so equality with {42} shows that copyTo replaces the
  // target's contents rather than appending.
  buffer.copyTo(copied);
  EXPECT_EQ(copied, Bytes{42});
}

}  // namespace
}  // namespace qln::test
