/*
 * Checks how CResourceMap takes in a static directory of named blobs: entries are read up to the
 * first null entry, each blob is a 4-byte length followed by its bytes, lookups return pointers
 * into the blob itself, and a later directory overrides an earlier entry of the same name.
 */
#include "Core/CResourceMap.h"

#include <gtest/gtest.h>

namespace qln::test {
namespace {

// A length of 4 in the first four bytes, then the four bytes.
const std::uint8_t kGray[] = {4, 0, 0, 0, 'G', 'r', 'a', 'y'};
const std::uint8_t kEmpty[] = {0, 0, 0, 0};
const std::uint8_t kGrey[] = {4, 0, 0, 0, 'G', 'r', 'e', 'y'};

TEST(CResourceMapTest, DirectoryEntriesAreServedInPlaceUpToTheNullEntry) {
  const CResourceEntry directory[] = {
      {kGray, "colour"}, {kEmpty, "empty"}, {nullptr, nullptr}, {kGrey, "after-end"}};
  CResourceMap map;
  map.addDirectory(directory);
  EXPECT_EQ(map.size(), 2u);
  const CResourceMap::CResource* colour = map.find("colour");
  ASSERT_NE(colour, nullptr);
  // The data starts just past the 4-byte length.
  EXPECT_EQ(colour->data, kGray + 4);
  EXPECT_EQ(colour->size, 4u);
  ASSERT_NE(map.find("empty"), nullptr);
  EXPECT_EQ(map.find("empty")->size, 0u);
  EXPECT_EQ(map.find("after-end"), nullptr);
}

TEST(CResourceMapTest, LaterDirectoryReplacesAnEntryOfTheSameName) {
  const CResourceEntry first[] = {{kGray, "colour"}, {nullptr, nullptr}};
  const CResourceEntry second[] = {{kGrey, "colour"}, {nullptr, nullptr}};
  CResourceMap map;
  map.addDirectory(first);
  map.addDirectory(second);
  // The second directory's blob replaces the first under the same name.
  EXPECT_EQ(map.find("colour")->data, kGrey + 4);
}

}  // namespace
}  // namespace qln::test
