/*
 * Round-trips data between the zip streams and zlib's one-shot calls, in both directions. Output
 * is deflated in pieces and uncompressed by zlib, and zlib's output is inflated in pieces up to
 * end of file. Further tests cover missing streams, an invalid compression level, and a target
 * that fails while close finishes the stream.
 */
#include "Core/CZipStream.h"

#include <gtest/gtest.h>

#include <vector>

#include "Core/CInputZipStream.h"
#include "Core/CMemoryReaderStatic.h"
#include "Core/COutputZipStream.h"
#include "Core/CWriteSeqBuffer.h"

namespace qln::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes sampleData(std::size_t n) {
  Bytes data(n);
  // Gives deterministic bytes that vary with position rather than a constant run.
  for (std::size_t i = 0; i < n; ++i) data[i] = static_cast<std::uint8_t>((i * i / 5) % 251);
  return data;
}

// Pieces of awkward sizes, some larger than the zip buffer.
const std::size_t kPieces[] = {1, 0, 40000, 7, 32768, 32769, 3};

TEST(CZipStreamTest, DeflatedPiecesInflateWithZlib) {
  // 105548 bytes, the sum of kPieces, so the pieces consume the data exactly.
  const Bytes data = sampleData(1 + 40000 + 7 + 32768 + 32769 + 3);
  CWriteSeqBuffer sink;
  COutputZipStream zip;
  ASSERT_FALSE(zip.open(&sink, 9));
  std::size_t at = 0;
  for (std::size_t n : kPieces) {
    ASSERT_FALSE(zip.write(data.data() + at, n));
    at += n;
  }
  // The deflate stream is complete only after close, so the sink is read only after this.
  ASSERT_FALSE(zip.close());
  EXPECT_FALSE(zip.isOpen());

  Bytes compressed;
  sink.copyTo(compressed);
  Bytes inflated(data.size());
  // On input this is the room in `inflated`. zlib replaces it with the number of bytes it
  // produced.
  uLongf size = static_cast<uLongf>(inflated.size());
  ASSERT_EQ(
      uncompress(inflated.data(), &size, compressed.data(), static_cast<uLong>(compressed.size())),
      Z_OK);
  EXPECT_EQ(size, data.size());
  EXPECT_EQ(inflated, data);
}

TEST(CZipStreamTest, ZlibOutputInflatesInPiecesThenEnds) {
  const Bytes data = sampleData(1 + 40000 + 7 + 32768 + 32769 + 3);
  // compressBound gives enough room, and compress2 then shrinks `size` to the real compressed
  // length.
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  Bytes compressed(size);
  ASSERT_EQ(compress2(compressed.data(), &size, data.data(), static_cast<uLong>(data.size()), 6),
            Z_OK);
  // The reader sees only the real compressed bytes, not the spare room left by compressBound.
  CMemoryReaderStatic source(compressed.data(), size);
  CInputZipStream zip;
  ASSERT_FALSE(zip.open(&source));
  Bytes out(data.size());
  std::size_t at = 0;
  for (std::size_t n : kPieces) {
    ASSERT_FALSE(zip.read(out.data() + at, n));
    at += n;
  }
  EXPECT_EQ(out, data);
  std::uint8_t more = 0;
  // All data has been read, so one more byte fails with the EOF error.
  CErrorPtr error = zip.read(&more, 1);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message(), "@qlnstr_CInputZipStream_read_EOF Premature end of file.");
  ASSERT_FALSE(zip.close());
}

TEST(CZipStreamTest, MissingStreamsAndBadLevelFailWithZlibDetails) {
  std::uint8_t byte = 0;
  CInputZipStream input;
  // Opening without a source succeeds, and the failure appears only on read.
  ASSERT_FALSE(input.open(nullptr));
  CErrorPtr readError = input.read(&byte, 1);
  ASSERT_TRUE(readError);
  EXPECT_EQ(readError->message(),
            "@qlnstr_CInputZipStream_read_NoStream Input stream not specified.");

  COutputZipStream output;
  ASSERT_FALSE(output.open(nullptr, 5));
  CErrorPtr writeError = output.write(&byte, 1);
  ASSERT_TRUE(writeError);
  EXPECT_EQ(writeError->message(),
            "@qlnstr_COutputZipStream_write_NoStream Output stream not specified.");
  ASSERT_FALSE(output.close());

  CWriteSeqBuffer sink;
  // zlib accepts levels up to 9. Level 10 makes deflateInit return -2 (Z_STREAM_ERROR), and the
  // stream stays closed.
  CErrorPtr levelError = output.open(&sink, 10);
  ASSERT_TRUE(levelError);
  EXPECT_EQ(levelError->message(),
            "@qlnstr_COutputZipStream_open_deflateInit zlib deflateInit error -2 (stream error).");
  EXPECT_FALSE(output.isOpen());
}

// Accepts a fixed number of bytes, then fails.
class CFullSink : public COutputStream {
 public:
  static constexpr const char* kMsgFull = "@qlnstr_CFullSink_write_Full Sink full.";
  explicit CFullSink(std::size_t room) : left(room) {}
  CErrorPtr write(const void*, std::size_t n) override {
    // A write larger than the remaining room fails without using any of it.
    if (n > left) return QLN_ERROR(kMsgFull);
    left -= n;
    return nullptr;
  }

 private:
  std::size_t left;
};

TEST(CZipStreamTest, TargetFailureWhileFinishingIsReturnedFromClose) {
  const Bytes data = sampleData(1000);
  CFullSink sink(4);
  COutputZipStream zip;
  ASSERT_FALSE(zip.open(&sink, 5));
  // The write still succeeds, so the failure can only come from close, when the finished stream is
  // pushed to the sink.
  ASSERT_FALSE(zip.write(data.data(), data.size()));
  CErrorPtr error = zip.close();
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message(), CFullSink::kMsgFull);
  // The stream ends up closed even though close returned an error.
  EXPECT_FALSE(zip.isOpen());
}

}  // namespace
}  // namespace qln::test
