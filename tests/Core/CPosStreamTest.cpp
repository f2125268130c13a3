/*
 * These tests cover CPosStream's 32-bit getters using a stream whose reported size is whatever the
 * test claims, so no real data of that size is needed. getSizeInt and getPositionInt succeed up to
 * 2^31 − 1. From 2^31 upward they fail with an error and leave the output unchanged.
 */
#include "Core/CPosStream.h"

#include <gtest/gtest.h>

namespace qln::test {
namespace {

// A stream of any claimed size; the position uses the base's storage.
class CSizedStream : public CPosStream {
 public:
  explicit CSizedStream(std::uint64_t claimedSize) : size(claimedSize) {}
  // Reports the size given to the constructor and never fails. The position is kept by the base
  // class, so setPosition can move past any real data.
  CErrorPtr getSize(std::uint64_t& result) override {
    result = size;
    return nullptr;
  }

 private:
  std::uint64_t size;
};

// 2^31 = 2147483648, one more than the largest value an int32 can hold.
constexpr std::uint64_t k2GB = std::uint64_t{1} << 31;

TEST(CPosStreamTest, IntGettersAcceptBelow2GB) {
  // 2^31 − 1 = 2147483647 is the largest value that fits, so both getters succeed.
  CSizedStream stream(k2GB - 1);
  ASSERT_FALSE(stream.setPosition(k2GB - 1));
  std::int32_t size = 0;
  std::int32_t position = 0;
  ASSERT_FALSE(stream.getSizeInt(size));
  ASSERT_FALSE(stream.getPositionInt(position));
  EXPECT_EQ(size, 2147483647);
  EXPECT_EQ(position, 2147483647);
}

TEST(CPosStreamTest, IntGettersFailFrom2GBOn) {
  // The values run from the first one out of range up to the largest uint64, so no wraparound lets
  // a huge value pass.
  for (std::uint64_t value : {k2GB, k2GB * 2, ~std::uint64_t{0}}) {
    CSizedStream stream(value);
    ASSERT_FALSE(stream.setPosition(value));
    // The output starts at 7 so the final check can show that neither failing getter wrote to it.
    std::int32_t result = 7;
    CErrorPtr sizeError = stream.getSizeInt(result);
    ASSERT_TRUE(sizeError) << value;
    EXPECT_EQ(sizeError->message(),
              "@qlnstr_CPosStream_getSizeInt_Greater2GB The size of the stream is above allowed "
              "2 GB.");
    CErrorPtr positionError = stream.getPositionInt(result);
    ASSERT_TRUE(positionError) << value;
    EXPECT_EQ(positionError->message(),
              "@qlnstr_CPosStream_getPositionInt_Greater2GB The size of the stream is above "
              "allowed 2 GB.");
    EXPECT_EQ(result, 7);
  }
}

}  // namespace
}  // namespace qln::test
