/*
 * Checks that CQlnTypePool builds objects of one type in allocator pool blocks chosen for that
 * type's size, each 16-byte aligned and marked with the type's class byte, and that this class
 * byte names an allocator class whose capacity fits within the same stride.
 */
#include "Core/CQlnTypePool.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/CQlnMemAllocator.h"

namespace qln::test {
namespace {

// Holds a std::string, so building and tearing down objects in the pool does real work.
struct Record {
  explicit Record(std::string label) : name(std::move(label)) {}
  std::string name;
  double values[3] = {};
};

TEST(CQlnTypePoolTest, ObjectsAreBuiltInPoolBlocksOfTheirOwnStride) {
  CQlnTypePool<Record> pool;
  std::vector<Record*> records;
  for (int i = 0; i < 40; ++i) records.push_back(pool.create("r" + std::to_string(i)));
  for (int i = 0; i < 40; ++i) {
    EXPECT_EQ(records[i]->name, "r" + std::to_string(i));
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(records[i]) % 16, 0u);
    EXPECT_EQ(reinterpret_cast<std::uint8_t*>(records[i])[-1], CQlnTypePool<Record>::classByte());
  }
  for (Record* r : records) pool.destroy(r);
}

TEST(CQlnTypePoolTest, ClassByteNamesTheClassWithTheSameStride) {
  // A block marked with class c must be at least as large as class c's blocks.
  const std::uint8_t c = CQlnTypePool<Record>::classByte();
  // Record's size and class c's capacity must round up to the same pool stride.
  EXPECT_EQ(CQlnMemPool::strideFor(sizeof(Record)),
            CQlnMemPool::strideFor(CQlnMemAllocator::classCapacity(c)));
  // The capacity of class c may use at most the stride less one byte.
  EXPECT_GE(CQlnMemPool::strideFor(sizeof(Record)) - 1, CQlnMemAllocator::classCapacity(c));
}

}  // namespace
}  // namespace qln::test
