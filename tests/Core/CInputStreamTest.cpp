/*
 * Tests CInputStream's string and number coding through CMemoryReaderStatic and CWriteSeqBuffer.
 * It covers UTF-8 handling in readString, the 61440-byte limit on both reading and writing, counts
 * that are zero or negative, and records cut short. It covers little-endian numbers read and then
 * written back byte for byte, and the chunk sizes of the default skip, seen through a subclass
 * that records each read. The records are built by hand so the reader is not tested against
 * itself.
 */
#include "Core/CInputStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Core/CMemoryReaderStatic.h"
#include "Core/CWriteSeqBuffer.h"

namespace qln::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A u32 little-endian count followed by `payload`, built without the code
// under test.
Bytes stringRecord(std::uint32_t count, const Bytes& payload) {
  Bytes record(4 + payload.size());
  // The count goes into the first four bytes, least significant first.
  for (std::size_t i = 0; i < 4; ++i) record[i] = static_cast<std::uint8_t>(count >> (8 * i));
  std::copy(payload.begin(), payload.end(), record.begin() + 4);
  return record;
}

Bytes stringRecord(const Bytes& payload) {
  return stringRecord(static_cast<std::uint32_t>(payload.size()), payload);
}

struct Utf8Case {
  const char* what;
  Bytes stored;
  std::string expected;
};

TEST(CInputStreamTest, ReadStringDecodesUtf8AndReencodesIt) {
  // Each payload is read and compared with its expected bytes. Lone continuation bytes and bytes
  // that start no sequence are dropped, an overlong form comes back in its shortest form, and a
  // sequence cut off at the end is dropped.
  const Utf8Case cases[] = {
      {"ASCII", {'G', 'r', 'a', 'y'}, "Gray"},
      {"embedded NUL", {'a', 0x00, 'b'}, std::string("a\0b", 3)},
      {"two bytes", {0xC3, 0xA9}, "\xC3\xA9"},
      {"three bytes", {0xE2, 0x82, 0xAC}, "\xE2\x82\xAC"},
      {"four bytes", {0xF0, 0x9F, 0x8E, 0xB8}, "\xF0\x9F\x8E\xB8"},
      {"stray continuation bytes skipped", {'a', 0x80, 0xBF, 'b'}, "ab"},
      {"bytes that start no sequence skipped", {0xF8, 'a', 0xFF, 'b', 0xFE}, "ab"},
      {"overlong form comes back shortest", {0xC1, 0x81}, "A"},
      // Continuation bytes are taken without checking their top bits.
      {"continuation bits not checked", {0xC3, 'A'}, "\xC3\x81"},
      {"two-byte sequence cut off", {'a', 0xC3}, "a"},
      {"four-byte sequence cut off", {'a', 0xF0, 0x9F, 0x8E}, "a"},
  };
  for (const Utf8Case& c : cases) {
    const Bytes record = stringRecord(c.stored);
    CMemoryReaderStatic reader(record.data(), record.size());
    std::string out = "old";
    ASSERT_FALSE(reader.readString(out)) << c.what;
    EXPECT_EQ(out, c.expected) << c.what;
    std::size_t left = 0;
    // getDirectMemory returns nullptr once nothing is left, so every stored byte, dropped ones
    // included, was consumed.
    EXPECT_EQ(reader.getDirectMemory(left), nullptr) << c.what << ": consumed every byte";
  }
}

TEST(CInputStreamTest, ReadStringAcceptsUpTo61440Bytes) {
  // 64 and 65 straddle the switch from the stack buffer to a pooled one.
  for (std::size_t n : {std::size_t{64}, std::size_t{65}, std::size_t{61440}}) {
    const Bytes record = stringRecord(Bytes(n, 'x'));
    CMemoryReaderStatic reader(record.data(), record.size());
    std::string out;
    ASSERT_FALSE(reader.readString(out)) << n;
    EXPECT_EQ(out, std::string(n, 'x'));
  }
}

// One byte past the limit fails before the output is touched.
TEST(CInputStreamTest, ReadStringRejects61441BytesAndKeepsOutput) {
  const Bytes record = stringRecord(Bytes(61441, 'x'));
  CMemoryReaderStatic reader(record.data(), record.size());
  std::string out = "kept";
  CErrorPtr error = reader.readString(out);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message(),
            "@qlnstr_CInputStream_readString_StringDataTooLong String length 61441 too long in "
            "readString().");
  EXPECT_EQ(out, "kept");
}

TEST(CInputStreamTest, ReadStringWithNonPositiveCountIsEmpty) {
  // Each of these counts is zero or negative as a signed 32-bit value, so the result is empty with
  // no error, replacing "old".
  for (std::uint32_t count : {0u, 0xFFFFFFFFu, 0x80000000u}) {
    const Bytes record = stringRecord(count, {'z'});
    CMemoryReaderStatic reader(record.data(), record.size());
    std::string out = "old";
    ASSERT_FALSE(reader.readString(out)) << count;
    EXPECT_EQ(out, "") << count;
  }
}

TEST(CInputStreamTest, ReadStringCutShortFailsAndKeepsOutput) {
  // A count of 10 over 3 bytes passes the underlying read's error up unchanged and keeps the
  // output.
  const Bytes record = stringRecord(10, {'a', 'b', 'c'});
  CMemoryReaderStatic reader(record.data(), record.size());
  std::string out = "kept";
  CErrorPtr error = reader.readString(out);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->identifier(), "@qlnstr_CMemoryReaderStatic_read_ReadBeyondEnd");
  EXPECT_EQ(out, "kept");
}

TEST(CInputStreamTest, WriteStringMatchesTheStoredLayout) {
  CWriteSeqBuffer sink;
  ASSERT_FALSE(sink.writeString("Gray"));
  ASSERT_FALSE(sink.writeString(""));
  Bytes written;
  sink.copyTo(written);
  // The empty string is written as a zero count with no bytes after it.
  EXPECT_EQ(written, (Bytes{4, 0, 0, 0, 'G', 'r', 'a', 'y', 0, 0, 0, 0}));
}

TEST(CInputStreamTest, WriteStringRejectsWhatCouldNotBeReadBack) {
  CWriteSeqBuffer sink;
  CErrorPtr error = sink.writeString(std::string(61441, 'x'));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message(),
            "@qlnstr_COutputStream_writeString_StringDataTooLong String length 61441 too long in "
            "writeString().");
  // The sink stays empty, so the length is checked before the count is written.
  EXPECT_EQ(sink.getSize(), 0u);
}

TEST(CInputStreamTest, NumbersAreLittleEndianBothWays) {
  const Bytes stored = {0x78, 0x56, 0x34, 0x12,                           // u32 0x12345678
                        0xFE, 0xFF, 0xFF, 0xFF,                           // i32 -2
                        0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01,   // u64
                        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF8, 0xBF};  // double -1.5
  CMemoryReaderStatic reader(stored.data(), stored.size());
  std::uint32_t u32 = 0;
  std::int32_t i32 = 0;
  std::uint64_t u64 = 0;
  double real = 0;
  ASSERT_FALSE(reader.readU32(u32));
  ASSERT_FALSE(reader.readI32(i32));
  ASSERT_FALSE(reader.readU64(u64));
  ASSERT_FALSE(reader.readDouble(real));
  EXPECT_EQ(u32, 0x12345678u);
  EXPECT_EQ(i32, -2);
  EXPECT_EQ(u64, 0x0102030405060708u);
  EXPECT_EQ(real, -1.5);

  CWriteSeqBuffer sink;
  ASSERT_FALSE(sink.writeU32(u32));
  ASSERT_FALSE(sink.writeI32(i32));
  ASSERT_FALSE(sink.writeU64(u64));
  ASSERT_FALSE(sink.writeDouble(real));
  Bytes written;
  sink.copyTo(written);
  EXPECT_EQ(written, stored);
}

// Counts the reads that the default skip makes.
class CRecordingStream : public CInputStream {
 public:
  // Never fails, so every read the default skip asks for is recorded with its size.
  CErrorPtr read(void* buffer, std::size_t n) override {
    std::memset(buffer, 0, n);
    reads.push_back(n);
    return nullptr;
  }
  std::vector<std::size_t> reads;
};

TEST(CInputStreamTest, DefaultSkipReadsInChunksOfAtMost32768) {
  CRecordingStream stream;
  ASSERT_FALSE(stream.skip(0));
  // Zero and negative counts make no read at all.
  ASSERT_FALSE(stream.skip(-7));
  EXPECT_TRUE(stream.reads.empty());
  ASSERT_FALSE(stream.skip(70000));
  // 70000 = 2 * 32768 + 4464.
  EXPECT_EQ(stream.reads, (std::vector<std::size_t>{32768, 32768, 4464}));
  stream.reads.clear();
  ASSERT_FALSE(stream.skip(5));
  EXPECT_EQ(stream.reads, (std::vector<std::size_t>{5}));
}

}  // namespace
}  // namespace qln::test
