#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "Audio/Processes/CModResampler.h"
#include "ChainFixture.h"

namespace qln::test {
namespace {

// Switches of the oversampling factor and of the bypass while a sine or
// noise plays through the shipped chain: the new lane is primed while the
// old one plays, then crossfaded in, so the envelope never sags outside the
// crossfade and the switch ends within the new latency plus one crossfade.
class EmberlineSwitchTest : public ChainFixture {
 protected:
  static constexpr std::int32_t kBlock = 256;
  // round(0.015 x 44100), halves away from zero.
  static constexpr std::size_t kFade = 662;
  // Ten periods of the 1 kHz sine at 44.1 kHz: an RMS window without ripple.
  static constexpr std::size_t kWindow = 441;
  static constexpr std::size_t kStretch = 64 * kBlock;
  static constexpr double kAllowedDipDb = 3.0;

  struct CSetting {
    const char* path;
    double value;
  };

  static std::vector<double> noise(std::size_t length) {
    std::mt19937 generator(7);
    std::uniform_real_distribution<double> uniform(-0.5, 0.5);
    std::vector<double> made(length);
    for (double& sample : made) sample = uniform(generator);
    return made;
  }
  static double rms(const std::vector<double>& signal, std::size_t first, std::size_t length) {
    double sum = 0.0;
    for (std::size_t n = first; n < first + length; ++n) sum += signal[n] * signal[n];
    return std::sqrt(sum / static_cast<double>(length));
  }
  static double db(double ratio) { return 20.0 * std::log10(ratio); }

  // Runs `input` from `at` for `length` samples in blocks, appending to `out`.
  void play(const std::vector<double>& input, std::size_t at, std::size_t length,
            std::vector<double>& out) {
    const std::vector<double> part =
        run(std::vector<double>(input.begin() + static_cast<std::ptrdiff_t>(at),
                                input.begin() + static_cast<std::ptrdiff_t>(at + length)),
            kBlock);
    out.insert(out.end(), part.begin(), part.end());
  }

  // Plays `before` settled, switches to `after` at a block boundary and
  // checks the envelope and the timing of the switch.
  void checkSwitch(const std::vector<double>& input, const std::vector<CSetting>& before,
                   const std::vector<CSetting>& after) {
    makeChain(kBlock);
    set("host-oversampling-mode", 0.0);
    set("bypass-enable", 0.0);
    // Taken at once, before the first block.
    for (const CSetting& setting : before) set(setting.path, setting.value);
    std::vector<double> out;
    play(input, 0, kStretch, out);
    ASSERT_FALSE(main().isRestructuring());
    const std::int32_t oldLatency = graph->latency();
    const std::size_t switchAt = out.size();
    for (const CSetting& setting : after) set(setting.path, setting.value);
    // Until it takes over, the old lane plays and its latency is reported.
    std::size_t played = 0;
    bool reportedOld = true;
    while (played < kStretch) {
      play(input, switchAt + played, kBlock, out);
      played += kBlock;
      if (!main().isRestructuring()) break;
      reportedOld = reportedOld && graph->latency() == oldLatency;
    }
    EXPECT_TRUE(reportedOld);
    ASSERT_FALSE(main().isRestructuring());
    const auto newLatency = static_cast<std::size_t>(graph->latency());
    // The switch ends in the block holding the last crossfade sample.
    EXPECT_LE(played, newLatency + kFade + kBlock);
    play(input, switchAt + played, kStretch - played, out);

    const std::size_t fadeFrom = switchAt + newLatency;
    const std::size_t fadeTo = fadeFrom + kFade;
    const double steadyBefore = rms(out, switchAt - 4 * kWindow, 4 * kWindow);
    const double steadyAfter = rms(out, out.size() - 4 * kWindow, 4 * kWindow);
    const double steady = std::min(steadyBefore, steadyAfter);
    ASSERT_GT(steady, 0.01);
    for (std::size_t first = switchAt - 2 * kWindow; first + kWindow <= out.size();
         first += kWindow / 4) {
      if (first < fadeTo && first + kWindow > fadeFrom) continue;
      ASSERT_GE(db(rms(out, first, kWindow) / steady), -kAllowedDipDb)
          << "window at " << first << ", switch at " << switchAt << ", crossfade from " << fadeFrom;
    }
  }
};

TEST_F(EmberlineSwitchTest, SwitchesNeverSagOutsideTheCrossfade) {
  // "Auto" offline at 44.1 kHz: the wrapper sends the raised offline level
  // (1 + 1) as `host-oversampling-mode`, which "Auto" then follows.
  constexpr double kOfflineHostMode = 2.0;
  struct {
    const char* label;
    std::vector<CSetting> before;
    std::vector<CSetting> after;
  } const kCases[] = {
      {"2X to 1X", {{"oversampling", 2}}, {{"oversampling", 1}}},
      {"1X to 8X", {{"oversampling", 1}}, {{"oversampling", 4}}},
      {"8X to Auto offline",
       {{"oversampling", 4}, {"host-oversampling-mode", kOfflineHostMode}},
       {{"oversampling", 0}}},
      {"bypass on", {{"oversampling", 2}, {"bypass-enable", 0}}, {{"bypass-enable", 1}}},
      {"bypass off", {{"oversampling", 2}, {"bypass-enable", 1}}, {{"bypass-enable", 0}}},
      {"bypass on at 8X", {{"oversampling", 4}, {"bypass-enable", 0}}, {{"bypass-enable", 1}}},
  };
  const std::vector<double> signals[] = {sine(1000.0, 0.5, 3 * kStretch), noise(3 * kStretch)};
  for (const auto& c : kCases) {
    for (std::size_t signal = 0; signal < std::size(signals); ++signal) {
      SCOPED_TRACE(std::string(c.label) + (signal == 0 ? ", sine" : ", noise"));
      checkSwitch(signals[signal], c.before, c.after);
      if (HasFatalFailure()) return;
    }
  }
}

// A change that arrives while the new lane primes restarts its priming with
// the newest state: the output never sags and the chain ends at 8X.
TEST_F(EmberlineSwitchTest, ChangeWhilePrimingEndsInTheNewestState) {
  const std::vector<double> input = sine(1000.0, 0.5, 3 * kStretch);
  makeChain(kBlock);
  set("oversampling", 2.0);
  std::vector<double> out;
  play(input, 0, kStretch, out);
  const double steady = rms(out, out.size() - 4 * kWindow, 4 * kWindow);
  set("oversampling", 1.0);
  play(input, out.size(), kBlock, out);
  ASSERT_TRUE(main().isRestructuring());
  set("oversampling", 4.0);
  const std::size_t restartAt = out.size();
  play(input, out.size(), kStretch, out);
  EXPECT_FALSE(main().isRestructuring());
  const auto& up = dynamic_cast<const CModResampler&>(*main().findProcess("modUpsampler"));
  EXPECT_EQ(up.exponent(), 3);
  const std::size_t fadeFrom = restartAt + static_cast<std::size_t>(graph->latency());
  for (std::size_t first = restartAt - 2 * kWindow; first + kWindow <= out.size();
       first += kWindow / 4) {
    if (first < fadeFrom + kFade && first + kWindow > fadeFrom) continue;
    ASSERT_GE(db(rms(out, first, kWindow) / steady), -kAllowedDipDb) << first;
  }
}

// Bypassed, only the dry path runs: the output is the input delayed by the
// latency the processed path had, which stays reported; switched back, the
// processed path runs again.
TEST_F(EmberlineSwitchTest, BypassStopsTheProcessedPathAndKeepsTheDryOneAligned) {
  makeChain(kBlock);
  set("oversampling", 2.0);
  const std::vector<double> input = noise(2 * kStretch);
  std::vector<double> out;
  play(input, 0, kBlock, out);
  const std::int32_t latency = graph->latency();
  const std::int32_t effect = [&] {
    for (std::int32_t index = 0; index < main().childCount(); ++index) {
      if (main().child(index).name() == "modEmberline") return index;
    }
    return -1;
  }();
  ASSERT_GE(effect, 0);
  EXPECT_TRUE(main().isRunning(effect));
  set("bypass-enable", 1.0);
  play(input, out.size(), kStretch - kBlock, out);
  ASSERT_FALSE(main().isRestructuring());
  EXPECT_FALSE(main().isRunning(effect));
  EXPECT_EQ(graph->latency(), latency);
  const std::size_t from = out.size();
  play(input, from, 8 * kBlock, out);
  for (std::size_t n = from; n < out.size(); ++n) {
    ASSERT_EQ(out[n], input[n - static_cast<std::size_t>(latency)]) << n;
  }
  set("bypass-enable", 0.0);
  play(input, out.size(), kStretch - 8 * kBlock, out);
  EXPECT_FALSE(main().isRestructuring());
  EXPECT_TRUE(main().isRunning(effect));
}

}  // namespace
}  // namespace qln::test
