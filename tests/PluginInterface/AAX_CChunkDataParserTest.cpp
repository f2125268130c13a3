/*
 * Checks the key/value chunk parser: the exact bytes serialize writes, bit-exact round trips of
 * every type, in-place key replacement, lookups that tell a wrong type from a missing key,
 * all-or-nothing parsing of truncated or malformed data, and copying into and out of a host chunk
 * record. The last tests cover CHostChunk itself: copies own their data, and bytes() stays within
 * the data area. Parser calls report through result codes, which are compared against
 * kResultNoError and the named failures.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <vector>

#include "PluginInterface/AAX_CChunkDataParser.h"
#include "PluginInterface/AAX_Codes.h"
#include "PluginInterface/Host/CHostChunk.h"

namespace qln::test {
namespace {

using CBytes = std::vector<std::uint8_t>;

// One entry of each type: int32 -2, float 1.5, double -2.0, string "hi".
AAX_CChunkDataParser fourTypes() {
  // Adding the entries in this order gives exactly the bytes of kFourTypes.
  AAX_CChunkDataParser parser;
  parser.addInt32("a", -2);
  parser.addFloat("b", 1.5f);
  parser.addDouble("c", -2.0);
  parser.addString("d", "hi");
  return parser;
}

// Little-endian 32-bit format version and entry count, then for each entry a type byte, a 32-bit
// key length, the key and the value; the string value carries its own 32-bit length.
const CBytes kFourTypes = {
    1, 0, 0, 0,                                                     // format version
    4, 0, 0, 0,                                                     // entries
    1, 1, 0, 0, 0, 'a', 0xFE, 0xFF, 0xFF, 0xFF,                     // int32 -2
    2, 1, 0, 0, 0, 'b', 0x00, 0x00, 0xC0, 0x3F,                     // float 1.5
    3, 1, 0, 0, 0, 'c', 0,    0,    0,    0,    0,   0,   0, 0xC0,  // double -2
    4, 1, 0, 0, 0, 'd', 2,    0,    0,    0,    'h', 'i',           // string "hi"
};

TEST(AAX_CChunkDataParserTest, WritesTheDocumentedLayout) {
  EXPECT_EQ(fourTypes().serialize(), kFourTypes);
}

TEST(AAX_CChunkDataParserTest, EveryTypeRoundTripsBitExactly) {
  constexpr std::uint64_t kNaNWithPayload = 0x7FF8000000000123;
  // The explicit length keeps all four bytes of the literal, the embedded zero byte included.
  const std::string kText("\xC3\xA4\0z", 4);
  AAX_CChunkDataParser written;
  written.addInt32("min", std::numeric_limits<std::int32_t>::min());
  written.addInt32("max", std::numeric_limits<std::int32_t>::max());
  written.addFloat("tiny", std::numeric_limits<float>::denorm_min());
  written.addFloat("negative zero", -0.0f);
  written.addDouble("nan", std::bit_cast<double>(kNaNWithPayload));
  written.addDouble("lowest", std::numeric_limits<double>::lowest());
  written.addString("text", kText);
  written.addString("", "");
  // Extremes of each type, plus an empty key with an empty string.
  const CBytes bytes = written.serialize();

  AAX_CChunkDataParser read;
  ASSERT_EQ(read.parse(bytes.data(), bytes.size()), kResultNoError);
  // Keys come back in the order they were added.
  EXPECT_EQ(read.keys(), written.keys());
  std::int32_t number = 0;
  ASSERT_EQ(read.findInt32("min", number), kResultNoError);
  EXPECT_EQ(number, std::numeric_limits<std::int32_t>::min());
  ASSERT_EQ(read.findInt32("max", number), kResultNoError);
  EXPECT_EQ(number, std::numeric_limits<std::int32_t>::max());
  float single = 1.0f;
  ASSERT_EQ(read.findFloat("tiny", single), kResultNoError);
  EXPECT_EQ(single, std::numeric_limits<float>::denorm_min());
  ASSERT_EQ(read.findFloat("negative zero", single), kResultNoError);
  // -0.0 compares equal to 0.0, so the bits show that the sign survived.
  EXPECT_EQ(std::bit_cast<std::uint32_t>(single), 0x80000000u);
  double wide = 0.0;
  ASSERT_EQ(read.findDouble("nan", wide), kResultNoError);
  // NaN never compares equal, so the payload is checked through its bits.
  EXPECT_EQ(std::bit_cast<std::uint64_t>(wide), kNaNWithPayload);
  ASSERT_EQ(read.findDouble("lowest", wide), kResultNoError);
  EXPECT_EQ(wide, std::numeric_limits<double>::lowest());
  std::string text;
  ASSERT_EQ(read.findString("text", text), kResultNoError);
  EXPECT_EQ(text, kText);
  // Preset to x, so an empty result shows that findString wrote the value.
  text = "x";
  ASSERT_EQ(read.findString("", text), kResultNoError);
  EXPECT_EQ(text, "");
}

TEST(AAX_CChunkDataParserTest, AddingAnExistingKeyReplacesInPlace) {
  AAX_CChunkDataParser parser;
  parser.addInt32("a", 1);
  parser.addInt32("b", 2);
  // Replacing a key may change its type, and the key keeps its original position in keys().
  parser.addString("a", "now text");
  EXPECT_EQ(parser.keys(), (std::vector<std::string_view>{"a", "b"}));
  std::string text;
  ASSERT_EQ(parser.findString("a", text), kResultNoError);
  EXPECT_EQ(text, "now text");
}

TEST(AAX_CChunkDataParserTest, WrongTypeAndMissingKeyAreToldApart) {
  const AAX_CChunkDataParser parser = fourTypes();
  float single = 7.0f;
  // A key stored under another type gives TypeMismatch, and the output keeps its old value on
  // failure.
  EXPECT_EQ(parser.findFloat("a", single), kResultEntryTypeMismatch);
  EXPECT_EQ(single, 7.0f);
  std::int32_t number = 7;
  EXPECT_EQ(parser.findInt32("d", number), kResultEntryTypeMismatch);
  // Lookup is case-sensitive, so A is not found.
  EXPECT_EQ(parser.findInt32("A", number), kResultEntryNotFound);
  EXPECT_EQ(number, 7);
  double wide = 0.0;
  EXPECT_EQ(parser.findDouble("b", wide), kResultEntryTypeMismatch);
}

TEST(AAX_CChunkDataParserTest, EveryTruncationIsRefusedAndChangesNothing) {
  // Every prefix from 0 bytes up to one byte short of the full chunk is refused, and the entry
  // added beforehand survives, so a failed parse changes nothing.
  for (std::size_t length = 0; length < kFourTypes.size(); ++length) {
    SCOPED_TRACE(length);
    AAX_CChunkDataParser parser;
    parser.addInt32("kept", 1);
    EXPECT_EQ(parser.parse(kFourTypes.data(), length), kResultMalformedChunkData);
    EXPECT_EQ(parser.keys(), (std::vector<std::string_view>{"kept"}));
  }
}

TEST(AAX_CChunkDataParserTest, RefusesMalformedData) {
  struct {
    const char* what;
    CBytes bytes;
  } const kCases[] = {
      {"format version 2", {2, 0, 0, 0, 0, 0, 0, 0}},
      {"unknown type 5", {1, 0, 0, 0, 1, 0, 0, 0, 5, 1, 0, 0, 0, 'a', 0, 0, 0, 0}},
      {"type 0", {1, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 'a', 0, 0, 0, 0}},
      {"a repeated key",
       {1, 0, 0, 0, 2, 0, 0, 0, 1, 1, 0, 0, 0, 'a', 0, 0, 0, 0, 1, 1, 0, 0, 0, 'a', 0, 0, 0, 0}},
      {"a trailing byte", {1, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"a key longer than the data", {1, 0, 0, 0, 1, 0, 0, 0, 1, 0xFF, 0xFF, 0xFF, 0xFF, 'a'}},
      {"more entries than the data holds", {1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}},
  };
  // Each case is refused with the same code: an unsupported version, types outside 1 to 4, a
  // repeated key, extra bytes after the last entry, and lengths or counts beyond the data.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    AAX_CChunkDataParser parser;
    EXPECT_EQ(parser.parse(c.bytes.data(), c.bytes.size()), kResultMalformedChunkData);
  }
  AAX_CChunkDataParser parser;
  // A null pointer with a nonzero size is refused too.
  EXPECT_EQ(parser.parse(nullptr, 8), kResultMalformedChunkData);
}

TEST(AAX_CChunkDataParserTest, WritesIntoAChunkOnlyWhenItFits) {
  const AAX_CChunkDataParser parser = fourTypes();
  // One byte short of the serialized size: refused, with the identifier left at 9 and size set to
  // 0.
  CHostChunk small(static_cast<std::uint32_t>(kFourTypes.size() - 1));
  small.record().identifier = 9;
  EXPECT_EQ(parser.writeChunk(fourCharCode("prms"), small.record()), kResultChunkTooSmall);
  EXPECT_EQ(small.record().identifier, 9u);
  EXPECT_EQ(small.record().size, 0u);

  CHostChunk chunk(static_cast<std::uint32_t>(kFourTypes.size()));
  chunk.record().name[0] = 'x';
  ASSERT_EQ(parser.writeChunk(fourCharCode("prms"), chunk.record()), kResultNoError);
  // On success the identifier is the code passed in, the version is 1, the name is cleared and the
  // data is exactly kFourTypes; loadChunk then reads the record back to the same bytes.
  EXPECT_EQ(chunk.record().identifier, 0x70726D73u);
  EXPECT_EQ(chunk.record().version, 1);
  EXPECT_EQ(chunk.name(), "");
  EXPECT_EQ(CBytes(chunk.bytes().begin(), chunk.bytes().end()), kFourTypes);

  AAX_CChunkDataParser read;
  ASSERT_EQ(read.loadChunk(chunk.record()), kResultNoError);
  EXPECT_EQ(read.serialize(), kFourTypes);
}

TEST(CHostChunkTest, CopiesAreDeepAndKeepTheRecord) {
  CHostChunk original;
  original.assign(1, 1, CBytes{1, 2, 3});
  original.record().name = {'P', 'r', 'o', 'g'};
  CHostChunk copy(original);
  // Assigning into a 64-byte chunk still ends with capacity 3, the size of the source.
  CHostChunk assigned(64);
  assigned = original;
  for (CHostChunk* chunk : {&copy, &assigned}) {
    EXPECT_NE(chunk->record().data, original.record().data);
    EXPECT_EQ(chunk->record().capacity, 3u);
    EXPECT_EQ(chunk->record().identifier, 1u);
    EXPECT_EQ(chunk->name(), "Prog");
    // Writes to the copies must not reach the original, as checked below.
    chunk->record().data[0] = 9;
  }
  EXPECT_EQ(CBytes(original.bytes().begin(), original.bytes().end()), (CBytes{1, 2, 3}));
  EXPECT_EQ(CBytes(copy.bytes().begin(), copy.bytes().end()), (CBytes{9, 2, 3}));
}

TEST(CHostChunkTest, BytesNeverReachPastTheDataArea) {
  CHostChunk chunk(4);
  // A size past the capacity is clamped, so bytes() returns the 4 data bytes, not 100.
  chunk.record().size = 100;
  EXPECT_EQ(chunk.bytes().size(), 4u);
}

}  // namespace
}  // namespace qln::test
