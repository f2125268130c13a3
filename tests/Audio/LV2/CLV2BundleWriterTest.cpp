/*
 * Checks CLV2BundleWriter::base64 against known plain and encoded pairs: empty input, each of the
 * three remainders of the length modulo 3 with their padding, and bytes outside ASCII.
 */
#include "Audio/LV2/CLV2BundleWriter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qln::test {
namespace {

// The test vectors of RFC 4648, section 10: every padding case.
TEST(CLV2BundleWriterTest, Base64FollowsTheRfcVectors) {
  // Lengths 0 to 6 cover each remainder twice. One spare byte ends in "==", two spare bytes end in
  // "=", and none means no padding.
  const std::pair<const char*, const char*> kVectors[] = {{"", ""},
                                                          {"f", "Zg=="},
                                                          {"fo", "Zm8="},
                                                          {"foo", "Zm9v"},
                                                          {"foob", "Zm9vYg=="},
                                                          {"fooba", "Zm9vYmE="},
                                                          {"foobar", "Zm9vYmFy"}};
  for (const auto& [plain, encoded] : kVectors) {
    const std::string text(plain);
    // The text is copied into bytes because base64 takes a vector of uint8_t.
    const std::vector<std::uint8_t> bytes(text.begin(), text.end());
    EXPECT_EQ(CLV2BundleWriter::base64(bytes), encoded) << plain;
  }
  // A high byte and a zero byte must encode by their unsigned values.
  const std::vector<std::uint8_t> high = {0xFF, 0xFE, 0x00};
  EXPECT_EQ(CLV2BundleWriter::base64(high), "//4A");
}

}  // namespace
}  // namespace qln::test
