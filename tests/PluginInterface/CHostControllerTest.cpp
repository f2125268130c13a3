/*
 * Checks that CHostController reports back the sample rate, stem formats and transport it was
 * built with, and that it keeps latency reports in order up to a fixed capacity while still
 * counting every report. It also checks that posted packets are stored as copies and that a
 * parameter edit with no parameter is refused. CHostTransport is checked to report a tempo only
 * after one is set, and not after NaN is set.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

#include "PluginInterface/AAX_Codes.h"
#include "PluginInterface/Host/CHostController.h"
#include "PluginInterface/Host/CHostTransport.h"

namespace qln::test {
namespace {

using CBytes = std::vector<std::uint8_t>;

TEST(CHostControllerTest, AnswersWhatItWasMadeWith) {
  CHostTransport transport;
  const CHostController controller(96000.0, kStemFormatMono, kStemFormatStereo, &transport);
  double rate = 0.0;
  std::uint32_t input = 0;
  std::uint32_t output = 0;
  ASSERT_EQ(controller.getSampleRate(rate), kResultNoError);
  ASSERT_EQ(controller.getInputStemFormat(input), kResultNoError);
  ASSERT_EQ(controller.getOutputStemFormat(output), kResultNoError);
  EXPECT_EQ(rate, 96000.0);
  EXPECT_EQ(input, 0x1u);
  EXPECT_EQ(output, 0x10002u);
  EXPECT_EQ(controller.transport(), &transport);
  // A controller built without a transport reports a null transport.
  EXPECT_EQ(CHostController(44100.0, kStemFormatMono, kStemFormatMono).transport(), nullptr);
}

TEST(CHostControllerTest, KeepsLatencyReportsInOrderUpToItsCapacity) {
  CHostController controller(48000.0, kStemFormatStereo, kStemFormatStereo);
  // Before any report, latency() is 0 and the report list is empty.
  EXPECT_EQ(controller.latency(), 0);
  EXPECT_TRUE(controller.latencyReports().empty());
  controller.setSignalLatency(64);
  controller.setSignalLatency(0);
  controller.setSignalLatency(131);
  // A report of 0 is kept like any other, and latency() follows the latest report, not the
  // largest.
  EXPECT_EQ(controller.latencyReports(), (std::vector<std::int32_t>{64, 0, 131}));
  EXPECT_EQ(controller.latency(), 131);

  const auto capacity = static_cast<std::int32_t>(CHostController::kLatencyReportCapacity);
  // Reports 3 to capacity + 9 follow the first three. The list keeps only the first capacity
  // entries, so slot i holds i for i >= 3 and the last kept is capacity - 1. The count still
  // includes dropped reports: 3 + (capacity + 7) = capacity + 10.
  for (std::int32_t i = 3; i < capacity + 10; ++i) controller.setSignalLatency(i);
  const std::vector<std::int32_t> kept = controller.latencyReports();
  ASSERT_EQ(kept.size(), CHostController::kLatencyReportCapacity);
  EXPECT_EQ(kept[2], 131);
  EXPECT_EQ(kept.back(), capacity - 1);
  EXPECT_EQ(controller.latencyReportCount(), CHostController::kLatencyReportCapacity + 10);
  EXPECT_EQ(controller.latency(), capacity + 9);
}

TEST(CHostControllerTest, KeepsCopiesOfPostedPacketsInOrder) {
  CHostController controller(48000.0, kStemFormatStereo, kStemFormatStereo);
  std::array<std::uint8_t, 8> size = {0x70, 0x02, 0, 0, 0xA3, 0, 0, 0};
  ASSERT_EQ(controller.postPacket(fourCharCode("QLws"), size.data(), 8), kResultNoError);
  // Zeroing the source after posting shows that the controller kept its own copy of the bytes.
  size.fill(0);
  // A null pointer with length 0 is accepted as an empty packet.
  ASSERT_EQ(controller.postPacket(7, nullptr, 0), kResultNoError);
  // A null pointer with a nonzero length is rejected and nothing is stored, which the packet count
  // of two confirms.
  EXPECT_EQ(controller.postPacket(8, nullptr, 3), kResultInvalidArgument);

  const std::vector<CHostController::CPacket> packets = controller.packets();
  ASSERT_EQ(packets.size(), 2u);
  EXPECT_EQ(packets[0].id, 0x514C7773u);
  EXPECT_EQ(packets[0].bytes, (CBytes{0x70, 0x02, 0, 0, 0xA3, 0, 0, 0}));
  EXPECT_EQ(packets[1].id, 7u);
  EXPECT_TRUE(packets[1].bytes.empty());
}

TEST(CHostControllerTest, RefusesAnEditWithoutParameter) {
  CHostController controller(48000.0, kStemFormatStereo, kStemFormatStereo);
  EXPECT_EQ(controller.beginParameterEdit(nullptr), kResultInvalidArgument);
  EXPECT_EQ(controller.endParameterEdit(nullptr), kResultInvalidArgument);
  EXPECT_TRUE(controller.edits().empty());
}

TEST(CHostTransportTest, TempoOnlyOnceKnown) {
  CHostTransport transport;
  double bpm = -1.0;
  // A failed query leaves the output untouched, so bpm keeps its sentinel.
  EXPECT_EQ(transport.getCurrentTempo(bpm), kResultNotAvailable);
  EXPECT_EQ(bpm, -1.0);
  transport.setTempo(128.5);
  ASSERT_EQ(transport.getCurrentTempo(bpm), kResultNoError);
  EXPECT_EQ(bpm, 128.5);
  // Setting NaN makes the tempo unavailable again, and the caller's last value is left as it was.
  transport.setTempo(std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ(transport.getCurrentTempo(bpm), kResultNotAvailable);
  EXPECT_EQ(bpm, 128.5);
}

}  // namespace
}  // namespace qln::test
