#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "PluginInterface/AAX_Codes.h"
#include "PluginInterface/Host/CHostController.h"

namespace qln::test {
namespace {

// The audio thread reports latencies while the host reads them: a reader
// sees a prefix of the reports, never a slot before it is written.
TEST(CHostControllerConcurrencyTest, ReaderSeesOnlyWrittenReports) {
  CHostController controller(48000.0, kStemFormatStereo, kStemFormatStereo);
  constexpr auto kReports = static_cast<std::int32_t>(CHostController::kLatencyReportCapacity);
  std::atomic<bool> done{false};
  std::thread audio([&] {
    // Values 1..n, so an unwritten slot (0) shows.
    for (std::int32_t i = 1; i <= kReports; ++i) controller.setSignalLatency(i);
    done.store(true);
  });
  bool ordered = true;
  while (!done.load()) {
    const std::vector<std::int32_t> seen = controller.latencyReports();
    for (std::size_t i = 0; i < seen.size(); ++i) {
      ordered = ordered && seen[i] == static_cast<std::int32_t>(i) + 1;
    }
  }
  audio.join();
  EXPECT_TRUE(ordered);
  EXPECT_EQ(controller.latencyReports().size(), CHostController::kLatencyReportCapacity);
}

}  // namespace
}  // namespace qln::test
