/*
 * Checks that gain and enum converters, each created once through the fixture, give the same
 * answers while four threads call them at the same time. Each thread repeats a fixed set of
 * conversions 2000 times and counts its own wrong answers. The counts are checked only after every
 * thread has joined. Any state the converters keep between calls would show up here as a mismatch.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "Audio/Converters/CAudioParamConverterEnum.h"
#include "Audio/Converters/CAudioParamConverterGain.h"
#include "ConverterFixture.h"

namespace qln::test {
namespace {

using test::ConverterFixture;

class CAudioParamConverterConcurrencyTest : public ConverterFixture {};

// The host's automation thread and the editor convert through the same
// shared converters at the same time.
TEST_F(CAudioParamConverterConcurrencyTest, SharedConvertersServeSeveralThreadsAtOnce) {
  const auto& gain = create<CAudioParamConverterGain>(
      CDataNode(CAudioParamConverterGain::kTag, "gain").attr("decimals", "1"));
  const auto& oversampling = create<CAudioParamConverterEnum>(
      CDataNode(CAudioParamConverterEnum::kTag, "os").attr("state-names", "Auto;1X;2X;4X;8X"));
  const CAudioParamInfo gainRange = rangeInfo(0.25, 4.0);
  const CAudioParamInfo stateRange = rangeInfo(0.0, 4.0);

  constexpr int kThreads = 4;
  constexpr int kRounds = 2000;
  // One counter per thread, so the threads never write to the same counter and the test itself
  // adds no data race.
  std::vector<int> mismatches(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // Each thread uses its own output string, so any clash can only come from inside the
      // converters.
      std::string text;
      for (int i = 0; i < kRounds; ++i) {
        // Factor 0.5 is -6.02 dB, shown with the converter's one decimal as "-6.0". Text "20" dB
        // is factor 10, which clamps to the maximum 4.0.
        gain.valueToText(text, gainRange, 0, 0.5, nullptr, CAudioParamConverter::kDisplayNormal);
        if (text != "-6.0" || gain.textToValue(gainRange, 0, "20", nullptr) != 4.0) {
          ++mismatches[t];
        }
        // Value 3 in a 0..4 range counted from 0 is the fourth name, "4X". The padded, lower-case
        // " 8x " must trim and match "8X", which is state 4.
        oversampling.valueToText(text, stateRange, 0, 3.0, nullptr,
                                 CAudioParamConverter::kDisplayNormal);
        bool parsed = false;
        if (text != "4X" || oversampling.textToValue(stateRange, 0, " 8x ", &parsed) != 4.0 ||
            !parsed) {
          ++mismatches[t];
        }
      }
    });
  }
  // Join every thread before reading the counters; reading them earlier would race with the
  // writers.
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(mismatches[t], 0) << "thread " << t;
}

}  // namespace
}  // namespace qln::test
