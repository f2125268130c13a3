#include <gtest/gtest.h>

#include "PluginInterface/AAX_Codes.h"

namespace qln::test {
namespace {

TEST(AAX_CodesTest, FourCharacterCodesPutTheFirstCharacterHighest) {
  EXPECT_EQ(fourCharCode("AXtn"), 0x4158746Eu);
  EXPECT_EQ(kNotificationOfflineStart, 0x41586F66u);
  EXPECT_EQ(kNotificationOfflineEnd, 0x41586F78u);
  EXPECT_EQ(fourCharCode("\xFF\x01\x02\x03"), 0xFF010203u);
}

// Component identifiers are built from a format's place in this table, so
// the place must be the index the format carries.
TEST(AAX_CodesTest, StemFormatsCarryTheirPlaceAndChannelCount) {
  const std::int32_t kChannels[] = {1, 2, 3, 4, 4, 5, 6, 6, 7, 7, 8, 7, 8};
  ASSERT_EQ(std::size(kChannels), kStemFormats.size());
  for (std::size_t i = 0; i < kStemFormats.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(stemFormatIndex(kStemFormats[i]), static_cast<std::int32_t>(i));
    EXPECT_EQ(stemChannelCount(kStemFormats[i]), kChannels[i]);
  }
}

TEST(AAX_CodesTest, CategoriesByNameAndBit) {
  EXPECT_EQ(effectCategoryBit("Harmonic"), 0x40u);
  EXPECT_EQ(effectCategoryBit("WrappedPlugin"), 0x1000u);
  EXPECT_EQ(effectCategoryBit("harmonic"), 0u);
  EXPECT_EQ(effectCategoryBit(""), 0u);
  EXPECT_EQ(effectCategoryName(0x1), "EQ");
  EXPECT_EQ(effectCategoryName(0x41), "");
}

}  // namespace
}  // namespace qln::test
