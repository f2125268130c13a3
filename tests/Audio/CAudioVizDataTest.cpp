/*
 * Checks how visualisation records serialise: each kind writes fixed bytes that read back through
 * the kind-dispatching CAudioVizData::read into a record that writes the same bytes again. Readers
 * skip unknown kinds and trailing fields they do not know, malformed input fails without touching
 * the caller's pointer, and info text is cut on a character boundary. As the cut-short case shows,
 * each record is framed as its kind, its body size in bytes and the body, which is what lets a
 * reader step past what it cannot parse.
 */
#include "Audio/CAudioVizData.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Core/CMemoryReaderStatic.h"
#include "Core/CWriteSeqBuffer.h"
#include "support/VizBytes.h"

namespace qln::test {
namespace {

// Writes one framed record and returns its bytes for comparison.
std::vector<std::uint8_t> bytesOf(const CAudioVizData& record) {
  CWriteSeqBuffer out;
  EXPECT_FALSE(record.write(out));
  std::vector<std::uint8_t> bytes;
  out.copyTo(bytes);
  return bytes;
}

void fill(CAudioVizFloats& floats, const std::vector<float>& values) {
  // Resizing first sets the count that is written before the values; ASSERT works because the
  // helper returns void.
  ASSERT_TRUE(floats.resize(static_cast<std::int32_t>(values.size())));
  std::copy(values.begin(), values.end(), floats.span().begin());
}

struct KindCase {
  const char* name;
  std::function<CAudioVizDataPtr()> make;
  VizBytes expected;
};

std::vector<KindCase> kindCases() {
  std::vector<KindCase> cases;
  cases.push_back(
      {"meter",
       [] {
         auto meter = CAudioVizData::make<CAudioVizDataMeter>();
         // The fourth head field is the sequence; its eight distinct bytes make any byte-order
         // slip show in the output.
         meter->head = {1, 2, 3, 0x0102030405060708ULL, 4};
         meter->peak = 0.75;
         meter->rms = -0.125;
         return CAudioVizDataPtr(std::move(meter));
       },
       VizBytes().record(
           0, VizBytes().head(1, 2, 3, 0x0102030405060708ULL, 4).f64(0.75).f64(-0.125))});
  cases.push_back(
      {"info",
       [] {
         auto info = CAudioVizData::make<CAudioVizDataInfo>();
         info->head = {-1, 0, 64, 9, 128};
         // Ends with a two-byte UTF-8 character, passed as a plain byte string.
         info->setText("Clip \xC3\xA9");
         info->code = -7;
         return CAudioVizDataPtr(std::move(info));
       },
       VizBytes().record(1, VizBytes().head(-1, 0, 64, 9, 128).str("Clip \xC3\xA9").i32(-7))});
  cases.push_back({"spectrum",
                   [] {
                     auto spectrum = CAudioVizData::make<CAudioVizDataSpectrum>();
                     spectrum->head = {0, 1, 0, 2, 512};
                     fill(spectrum->bins, {-6.0f, -96.5f, 0.25f});
                     spectrum->binHz = 21.5;
                     spectrum->firstBin = 3;
                     spectrum->transformSize = 2048;
                     spectrum->floorDb = -120.0;
                     spectrum->averages = 4;
                     return CAudioVizDataPtr(std::move(spectrum));
                   },
                   VizBytes().record(3, VizBytes()
                                            .head(0, 1, 0, 2, 512)
                                            .floats({-6.0f, -96.5f, 0.25f})
                                            .f64(21.5)
                                            .i32(3)
                                            .i32(2048)
                                            .f64(-120.0)
                                            .i32(4))});
  cases.push_back({"oscilloscope",
                   [] {
                     auto scope = CAudioVizData::make<CAudioVizDataVScope>();
                     scope->head = {-1, 0, 16, 5, 256};
                     fill(scope->trace, {0.5f, -0.5f});
                     // The scope writes its main trace, then the channel count, then one float
                     // list per channel, so an empty channel still costs a zero count.
                     scope->setChannelCount(2);
                     fill(scope->channelTrace(0), {1.0f});
                     fill(scope->channelTrace(1), {});
                     return CAudioVizDataPtr(std::move(scope));
                   },
                   VizBytes().record(4, VizBytes()
                                            .head(-1, 0, 16, 5, 256)
                                            .floats({0.5f, -0.5f})
                                            .i32(2)
                                            .floats({1.0f})
                                            .floats({}))});
  return cases;
}

TEST(CAudioVizDataTest, EachKindWritesItsExactBytesAndReadsThemBack) {
  for (const KindCase& c : kindCases()) {
    SCOPED_TRACE(c.name);
    const CAudioVizDataPtr made = c.make();
    EXPECT_EQ(bytesOf(*made), c.expected.bytes);

    // Reading the expected bytes back and writing again must reproduce them, and nothing may be
    // left unread.
    CMemoryReaderStatic in(c.expected.bytes.data(), c.expected.bytes.size());
    CAudioVizDataPtr read;
    ASSERT_FALSE(CAudioVizData::read(in, read));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->kind(), made->kind());
    EXPECT_EQ(bytesOf(*read), c.expected.bytes);
    std::size_t left = 0;
    in.getDirectMemory(left);
    EXPECT_EQ(left, 0u);
  }
}

TEST(CAudioVizDataTest, UnknownKindsAndLaterFieldsAreReadPast) {
  const VizBytes stream =
      VizBytes()
          .meter(1, 0.5)
          .record(2, VizBytes().i32(7).i32(8).f64(9.0))
          .record(99, VizBytes())
          // A meter of a later version with a field this reader does not know.
          .record(0, VizBytes().head(0, 0, 0, 2, 0).f64(0.25).f64(0.25).i32(12345))
          .record(1, VizBytes().head(0, 0, 0, 3, 0).str("after").i32(1));
  CMemoryReaderStatic in(stream.bytes.data(), stream.bytes.size());
  std::vector<CAudioVizDataPtr> read;
  // Five reads stay aligned: kinds 2 and 99 come back as null records, and the extra i32 after the
  // later meter's peak and rms is skipped by its body size.
  for (int index = 0; index < 5; ++index) {
    CAudioVizDataPtr record;
    ASSERT_FALSE(CAudioVizData::read(in, record));
    read.push_back(std::move(record));
  }
  ASSERT_TRUE(read[0] && read[3] && read[4]);
  EXPECT_FALSE(read[1]);
  EXPECT_FALSE(read[2]);
  EXPECT_EQ(read[3]->head.sequence, 2u);
  EXPECT_EQ(dynamic_cast<CAudioVizDataMeter&>(*read[3]).peak, 0.25);
  EXPECT_EQ(dynamic_cast<CAudioVizDataInfo&>(*read[4]).text(), "after");
}

TEST(CAudioVizDataTest, MalformedRecordsFailAndKeepTheCallersRecord) {
  struct {
    const char* name;
    VizBytes bytes;
    std::string message;
  } const cases[] = {
      {"negative size", VizBytes().i32(0).i32(-1),
       "@qlnstr_CAudioVizData_read_InvalidSize Invalid size -1 of a record of kind 0."},
      {"meter body too short", VizBytes().record(0, VizBytes().head(0, 0, 0, 0, 0).f64(1.0)),
       "@qlnstr_CAudioVizBodyReader_read_BodyOverrun Record body of 32 bytes read past its end."},
      {"more bins than the body holds",
       VizBytes().record(3, VizBytes().head(0, 0, 0, 0, 0).i32(3).f32(1.0f).f32(2.0f)),
       "@qlnstr_CAudioVizFloats_read_InvalidCount Invalid value count 3 (8 bytes left)."},
      {"negative bin count", VizBytes().record(3, VizBytes().head(0, 0, 0, 0, 0).i32(-2)),
       "@qlnstr_CAudioVizFloats_read_InvalidCount Invalid value count -2 (0 bytes left)."},
      {"too many scope channels",
       VizBytes().record(4, VizBytes().head(0, 0, 0, 0, 0).floats({}).i32(9)),
       "@qlnstr_CAudioVizDataVScope_readTail_InvalidChannels Invalid channel count 9."},
      {"unknown kind cut short", VizBytes().i32(7).i32(10).i32(0),
       "@qlnstr_CMemoryReaderStatic_skip_SkipBeyondEnd Unable to skip 10 bytes in memory "
       "(available 4 bytes)."},
  };
  // Worked sizes: the short meter body is 32 bytes, a 24-byte head and one double, so reading rms
  // overruns; the bin count 3 is checked against the 8 bytes left before any float is read; the
  // unknown kind claims 10 bytes where only 4 remain.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CMemoryReaderStatic in(c.bytes.bytes.data(), c.bytes.bytes.size());
    CAudioVizDataPtr record = CAudioVizData::make<CAudioVizDataMeter>();
    const CAudioVizData* before = record.get();
    // The record seeded above lets each case check that a failed read leaves the caller's pointer
    // as it was.
    CErrorPtr error = CAudioVizData::read(in, record);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message(), c.message);
    EXPECT_EQ(record.get(), before);
  }
}

TEST(CAudioVizDataTest, InfoTextIsCutAtACharacterBoundary) {
  const std::string fits(CAudioVizDataInfo::kMaxTextBytes, 'a');
  // The two-byte character straddles the limit.
  const std::string straddles = std::string(CAudioVizDataInfo::kMaxTextBytes - 1, 'b') + "\xC3\xA9";
  CAudioVizDataInfo info;
  info.setText(fits);
  EXPECT_EQ(info.text(), fits);
  info.setText(straddles);
  // kMaxTextBytes - 1 bytes fit, and the two-byte character would end one byte past the limit, so
  // the whole character is dropped rather than split.
  EXPECT_EQ(info.text(), straddles.substr(0, CAudioVizDataInfo::kMaxTextBytes - 1));
}

}  // namespace
}  // namespace qln::test
