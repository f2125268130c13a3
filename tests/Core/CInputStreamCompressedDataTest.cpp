/*
 * Builds zlib and LZ4 blocks by hand with the zlib and LZ4 libraries and checks that CInputStream
 * decodes them, that CWriteSeqBuffer writes the same zlib layout, and that bad blocks fail with
 * exact messages. A zlib block is four id characters, a u32 length L, the Adler-32 of those four
 * length bytes, then the zlib stream. An LZ4 block is the id, the uncompressed and compressed
 * lengths, the Adler-32 of those eight bytes, then the payload. Every failing case starts the
 * output as kKept and checks it is unchanged. LZ4 decoding runs both over direct memory and
 * through CStreamWithoutDirectMemory.
 */
#include <gtest/gtest.h>
#include <lz4.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "Core/CInputStream.h"
#include "Core/CLittleEndian.h"
#include "Core/CMemoryReaderStatic.h"
#include "Core/CWriteSeqBuffer.h"

namespace qln::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kDstr = 1920234340;  // "dstr" read little-endian
constexpr std::uint32_t kAprs = 1936879713;  // "aprs"
constexpr std::uint32_t kAbnk = 1802396257;  // "abnk"

// Least significant byte first, e.g. 0x0A0B0C0D is appended as 0D 0C 0B 0A.
void appendU32(Bytes& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8)
    out.push_back(static_cast<std::uint8_t>(value >> shift));
}

std::uint32_t adler(const Bytes& bytes) {
  // Seed 1 is the standard Adler-32 starting value, so this is the checksum of the bytes alone.
  return static_cast<std::uint32_t>(adler32(1, bytes.data(), static_cast<uInt>(bytes.size())));
}

Bytes zlibCompress(const Bytes& data, int level) {
  // compressBound gives the worst-case output size; compress2 lowers size to the bytes actually
  // written, and the resize trims the rest.
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  Bytes out(size);
  EXPECT_EQ(compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), level),
            Z_OK);
  out.resize(size);
  return out;
}

Bytes lz4Compress(const Bytes& data) {
  // LZ4_compressBound sizes the output for incompressible input; a result of zero or less means
  // compression failed, which the EXPECT_GT catches.
  Bytes out(static_cast<std::size_t>(LZ4_compressBound(static_cast<int>(data.size()))));
  const int size = LZ4_compress_default(
      reinterpret_cast<const char*>(data.data()), reinterpret_cast<char*>(out.data()),
      static_cast<int>(data.size()), static_cast<int>(out.size()));
  EXPECT_GT(size, 0);
  out.resize(static_cast<std::size_t>(size));
  return out;
}

Bytes chars(const std::string& text) {
  return Bytes(text.begin(), text.end());
}

// A zlib block with every field given, so tests can spoil one at a time.
Bytes zlibBlock(const std::string& id, std::uint32_t length, std::uint32_t check,
                const Bytes& stream) {
  Bytes block = chars(id);
  appendU32(block, length);
  appendU32(block, check);
  block.insert(block.end(), stream.begin(), stream.end());
  return block;
}

// The zlib head check covers only the four length bytes, not the data.
std::uint32_t lengthCheck(std::uint32_t length) {
  Bytes bytes;
  appendU32(bytes, length);
  return adler(bytes);
}

Bytes lz4Block(const std::string& id, std::uint32_t length, std::uint32_t compressedLength,
               const Bytes& payload) {
  Bytes lengths;
  appendU32(lengths, length);
  appendU32(lengths, compressedLength);
  Bytes block = chars(id);
  block.insert(block.end(), lengths.begin(), lengths.end());
  // The LZ4 head check covers both lengths, eight bytes in all.
  appendU32(block, adler(lengths));
  block.insert(block.end(), payload.begin(), payload.end());
  return block;
}

// Varied but compressible data of n bytes.
Bytes sampleData(std::size_t n) {
  Bytes data(n);
  std::uint32_t state = 12345;
  for (std::size_t i = 0; i < n; ++i) {
    // A linear congruential step; its bits 16 and 17 add 0 to 3 to a base of (i / 7) % 32, so
    // values stay in 0..34 and change slowly enough to compress.
    state = state * 1103515245u + 12345u;
    data[i] = static_cast<std::uint8_t>((i / 7) % 32 + ((state >> 16) & 3));
  }
  return data;
}

// Hides the memory reader's direct memory, as a file or zip stream would.
class CStreamWithoutDirectMemory : public CInputStream {
 public:
  // Only read and readStreamed go to the inner reader; every other call uses CInputStream's own
  // defaults.
  explicit CStreamWithoutDirectMemory(const Bytes& bytes) : inner(bytes.data(), bytes.size()) {}
  CErrorPtr read(void* buffer, std::size_t n) override { return inner.read(buffer, n); }
  CErrorPtr readStreamed(void* buffer, std::size_t n, std::size_t& bytesRead) override {
    return inner.readStreamed(buffer, n, bytesRead);
  }

 private:
  CMemoryReaderStatic inner;
};

TEST(CInputStreamCompressedDataTest, IdsAreTheCharactersReadLittleEndian) {
  EXPECT_EQ(CLittleEndian::packChars("dstr"), kDstr);
  EXPECT_EQ(CLittleEndian::packChars("aprs"), kAprs);
  EXPECT_EQ(CLittleEndian::packChars("abnk"), kAbnk);
}

// A string record as readString expects it: the count 4, then four characters, so L is 8.
const Bytes kGrayRecord = {4, 0, 0, 0, 'G', 'r', 'a', 'y'};
// Starting the output as these bytes shows both that success replaces them and that failure leaves
// them.
const Bytes kKept = {0xAA, 0xBB};

TEST(CInputStreamCompressedDataTest, StringBlockInflatesToLengthAndText) {
  // The head check of L = 8, worked by hand: a = 1 + 8, b = 4 * a.
  constexpr std::uint32_t kCheckOfEight = 0x00240009;
  const Bytes block = zlibBlock("dstr", 8, kCheckOfEight, zlibCompress(kGrayRecord, 9));
  CMemoryReaderStatic reader(block.data(), block.size());
  Bytes out = kKept;
  ASSERT_FALSE(reader.readCompressedData(out, kDstr));
  EXPECT_EQ(out, kGrayRecord);
  CMemoryReaderStatic inner(out.data(), out.size());
  std::string text;
  // The inflated bytes are themselves a string record, so a second reader decodes "Gray" from
  // them.
  ASSERT_FALSE(inner.readString(text));
  EXPECT_EQ(text, "Gray");
}

TEST(CInputStreamCompressedDataTest, BlocksOfEveryLevelAreRead) {
  const Bytes data = sampleData(100000);
  // Level 0 only stores the data and 9 compresses hardest; the reader must give the same bytes for
  // each.
  for (int level : {0, 1, 5, 9}) {
    const Bytes block = zlibBlock("aprs", 100000, lengthCheck(100000), zlibCompress(data, level));
    CMemoryReaderStatic reader(block.data(), block.size());
    Bytes out;
    ASSERT_FALSE(reader.readCompressedData(out, kAprs)) << level;
    EXPECT_EQ(out, data) << level;
  }
}

TEST(CInputStreamCompressedDataTest, WrittenBlockHasTheStoredLayout) {
  CWriteSeqBuffer sink;
  ASSERT_FALSE(sink.writeCompressedData(kGrayRecord, kDstr));
  Bytes written;
  sink.copyTo(written);
  // The expected bytes show that the writer compresses at level 5 and stores the same head check
  // of the length as a hand-built block.
  EXPECT_EQ(written, zlibBlock("dstr", 8, 0x00240009, zlibCompress(kGrayRecord, 5)));
}

TEST(CInputStreamCompressedDataTest, LargeWrittenBlockReadsBack) {
  // 300000 bytes written and read back under the abnk id must match exactly.
  const Bytes data = sampleData(300000);
  CWriteSeqBuffer sink(1000);
  ASSERT_FALSE(sink.writeCompressedData(data, kAbnk));
  Bytes written;
  sink.copyTo(written);
  CMemoryReaderStatic reader(written.data(), written.size());
  Bytes out;
  ASSERT_FALSE(reader.readCompressedData(out, kAbnk));
  EXPECT_EQ(out, data);
}

struct BadBlockCase {
  const char* what;
  Bytes block;
  std::uint32_t expectedId;
  std::string message;
};

TEST(CInputStreamCompressedDataTest, BadBlocksFailAndKeepTheOutput) {
  const Bytes stream = zlibCompress(kGrayRecord, 5);
  const Bytes cutStream(stream.begin(),
                        stream.begin() + static_cast<std::ptrdiff_t>(stream.size() / 2));
  const Bytes garbage = {0x12, 0x34, 0x56, 0x78, 0x9A};
  // Ids and checks appear in decimal: 1936879713 is kAprs, 2359305 is 0x00240009 and 2359304 the
  // spoiled one. L = 12 with 8 bytes of stream data, a cut stream and a length of 0xFFFFFFFF with
  // a matching check all end in the zip stream's premature end. -3 is zlib's data error, and the
  // six-byte block stops two bytes into the length.
  const BadBlockCase cases[] = {
      {"wrong ID", zlibBlock("abnk", 8, 0x00240009, stream), kAprs,
       "@qlnstr_CInputStream_readCompressedData_InvalidData Invalid ID encountered when reading "
       "compressed data (expected 1936879713, read 1802396257)."},
      // Garbage behind the head proves the check comes before inflation.
      {"head check off by one bit", zlibBlock("dstr", 8, 0x00240008, garbage), kDstr,
       "@qlnstr_CInputStream_readCompressedData_HeadCRC Invalid CRC encountered when reading "
       "compressed data (expected 2359305, read 2359304)."},
      {"stream ends before L bytes", zlibBlock("dstr", 12, lengthCheck(12), stream), kDstr,
       "@qlnstr_CInputZipStream_read_EOF Premature end of file."},
      {"source ends inside the stream", zlibBlock("dstr", 8, 0x00240009, cutStream), kDstr,
       "@qlnstr_CInputZipStream_read_EOF Premature end of file."},
      {"hostile length", zlibBlock("dstr", 0xFFFFFFFF, lengthCheck(0xFFFFFFFF), stream), kDstr,
       "@qlnstr_CInputZipStream_read_EOF Premature end of file."},
      {"not a zlib stream", zlibBlock("dstr", 8, 0x00240009, garbage), kDstr,
       "@qlnstr_CInputZipStream_read_inflate zlib inflate error -3 (incorrect header check)."},
      {"head cut short", Bytes{'d', 's', 't', 'r', 8, 0}, kDstr,
       "@qlnstr_CMemoryReaderStatic_read_ReadBeyondEnd Unable to read from memory (required 4 "
       "bytes, available 2 bytes)."},
  };
  for (const BadBlockCase& c : cases) {
    CMemoryReaderStatic reader(c.block.data(), c.block.size());
    Bytes out = kKept;
    CErrorPtr error = reader.readCompressedData(out, c.expectedId);
    ASSERT_TRUE(error) << c.what;
    EXPECT_EQ(error->message(), c.message) << c.what;
    EXPECT_EQ(out, kKept) << c.what;
  }
}

TEST(CInputStreamCompressedDataTest, Lz4BlockDecodesInPlaceAndThroughABuffer) {
  // A mebibyte of zeros compresses about 254:1, close to what LZ4 can reach,
  // so the expansion guard must let it through.
  for (const Bytes& data : {sampleData(70000), Bytes(std::size_t{1} << 20, 0)}) {
    const Bytes payload = lz4Compress(data);
    Bytes block = lz4Block("aprs", static_cast<std::uint32_t>(data.size()),
                           static_cast<std::uint32_t>(payload.size()), payload);
    // Four bytes after the block, read after decoding, show that decoding consumes exactly the
    // block's bytes.
    appendU32(block, 0xC0FFEE);  // what follows the block must be next in line

    CMemoryReaderStatic direct(block.data(), block.size());
    CStreamWithoutDirectMemory buffered(block);
    // The same block goes through the in-place reader and the wrapper, so both decoding paths must
    // agree.
    for (CInputStream* reader :
         {static_cast<CInputStream*>(&direct), static_cast<CInputStream*>(&buffered)}) {
      Bytes out;
      ASSERT_FALSE(reader->readCompressedDataLZ4(out, kAprs)) << data.size();
      EXPECT_EQ(out, data);
      std::uint32_t marker = 0;
      ASSERT_FALSE(reader->readU32(marker));
      EXPECT_EQ(marker, 0xC0FFEEu);
    }
  }
}

TEST(CInputStreamCompressedDataTest, BadLz4BlocksFailAndKeepTheOutput) {
  const Bytes payload = lz4Compress(chars("Grayscale Grayscale Grayscale Grayscale"));
  // c is the payload's compressed size; the text is 39 characters, four words of nine letters and
  // three spaces.
  const auto c = static_cast<std::uint32_t>(payload.size());
  Bytes badCheck = lz4Block("dstr", 39, c, payload);
  // Byte 12 is the low byte of the head check (4 id + 4 + 4), so flipping its low bit makes the
  // stored value goodCheck ^ 1.
  badCheck[12] ^= 0x01;
  Bytes lengths;
  appendU32(lengths, 39);
  appendU32(lengths, c);
  const std::uint32_t goodCheck = adler(lengths);
  // A claim of 40 decodes to only 39 bytes. Lengths are rejected before the payload is read when
  // either one is 0xFFFFFFFF or the uncompressed length is 255 * c + 1. The zero block at about
  // 254:1 passes. A claim of c + 100 makes the memory reader's own error surface.
  const BadBlockCase cases[] = {
      {"wrong ID", lz4Block("abnk", 39, c, payload), kDstr,
       "@qlnstr_CInputStream_readCompressedDataLZ4_InvalidData Invalid ID encountered when "
       "reading compressed data (expected 1920234340, read 1802396257)."},
      {"head check off by one bit", badCheck, kDstr,
       "@qlnstr_CInputStream_readCompressedDataLZ4_HeadCRC Invalid CRC encountered when reading "
       "compressed data (expected " +
           std::to_string(goodCheck) + ", read " + std::to_string(goodCheck ^ 1) + ")."},
      {"decodes short", lz4Block("dstr", 40, c, payload), kDstr,
       "@qlnstr_CInputStream_readCompressedDataLZ4_InvalidData2 Invalid uncompressed data "
       "(expected 40 bytes, read 39)."},
      {"hostile uncompressed length", lz4Block("dstr", 0xFFFFFFFF, c, payload), kDstr,
       "@qlnstr_CInputStream_readCompressedDataLZ4_InvalidLengths Invalid lengths encountered "
       "when reading compressed data (uncompressed 4294967295 bytes, compressed " +
           std::to_string(c) + " bytes)."},
      {"more than an LZ4 block can expand to", lz4Block("dstr", 255 * c + 1, c, payload), kDstr,
       "@qlnstr_CInputStream_readCompressedDataLZ4_InvalidLengths Invalid lengths encountered "
       "when reading compressed data (uncompressed " +
           std::to_string(255 * c + 1) + " bytes, compressed " + std::to_string(c) + " bytes)."},
      {"hostile compressed length", lz4Block("dstr", 39, 0xFFFFFFFF, payload), kDstr,
       "@qlnstr_CInputStream_readCompressedDataLZ4_InvalidLengths Invalid lengths encountered "
       "when reading compressed data (uncompressed 39 bytes, compressed 4294967295 bytes)."},
      {"compressed bytes cut off", lz4Block("dstr", 39, c + 100, payload), kDstr,
       "@qlnstr_CMemoryReaderStatic_read_ReadBeyondEnd Unable to read from memory (required " +
           std::to_string(c + 100) + " bytes, available " + std::to_string(c) + " bytes)."},
  };
  for (const BadBlockCase& bad : cases) {
    CMemoryReaderStatic reader(bad.block.data(), bad.block.size());
    Bytes out = kKept;
    CErrorPtr error = reader.readCompressedDataLZ4(out, bad.expectedId);
    ASSERT_TRUE(error) << bad.what;
    EXPECT_EQ(error->message(), bad.message) << bad.what;
    EXPECT_EQ(out, kKept) << bad.what;
  }
}

TEST(CInputStreamCompressedDataTest, Lz4BlockThatOverrunsItsLengthFails) {
  const Bytes payload = lz4Compress(chars("Grayscale Grayscale Grayscale Grayscale"));
  // A claim of 38 for 39 bytes of text makes the decoder run past the output length.
  const Bytes block = lz4Block("dstr", 38, static_cast<std::uint32_t>(payload.size()), payload);
  for (bool inPlace : {true, false}) {
    CMemoryReaderStatic direct(block.data(), block.size());
    CStreamWithoutDirectMemory buffered(block);
    CInputStream& reader = inPlace ? static_cast<CInputStream&>(direct) : buffered;
    Bytes out = kKept;
    CErrorPtr error = reader.readCompressedDataLZ4(out, kDstr);
    ASSERT_TRUE(error);
    // The decoder reports the overrun as a negative count.
    EXPECT_EQ(error->identifier(), "@qlnstr_CInputStream_readCompressedDataLZ4_InvalidData2");
    // rfind at position 0 tests only the prefix, so the exact negative count is not pinned.
    EXPECT_EQ(error->text().rfind("Invalid uncompressed data (expected 38 bytes, read -", 0), 0u)
        << error->message();
    EXPECT_EQ(out, kKept);
  }
}

}  // namespace
}  // namespace qln::test
