#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "Audio/CDSPModDelay.h"

namespace qln::test {
namespace {

using Blocks = std::vector<std::int32_t>;

// Block lengths cycled through: each alone, and all of them mixed with
// lengths that straddle the internal block.
const std::vector<Blocks> kBlockPatterns = {
    {1}, {64}, {1024}, {4096}, {1, 64, 1024, 4096, 7, 513, 1023, 1025}};

std::string describe(const Blocks& blocks) {
  std::string text = "blocks";
  for (std::int32_t length : blocks) text += " " + std::to_string(length);
  return text;
}

// Feeds input[from, to) through the delay in blocks cycling through
// `blocks`, into output (the same vector for in-place runs).
void run(CDSPModDelay& delay, const std::vector<double>& input, std::vector<double>& output,
         std::size_t from, std::size_t to, const Blocks& blocks) {
  std::size_t next = 0;
  for (std::size_t at = from; at < to; next = (next + 1) % blocks.size()) {
    const std::size_t length = std::min<std::size_t>(blocks[next], to - at);
    delay.process(input.data() + at, output.data() + at, static_cast<std::int32_t>(length));
    at += length;
  }
}

std::vector<double> noise(std::size_t count) {
  std::mt19937_64 generator(7);
  std::uniform_real_distribution<double> uniform(-1.0, 1.0);
  std::vector<double> values(count);
  for (double& value : values) value = uniform(generator);
  return values;
}

// n + 1 at sample n: the delayed value tells the delay.
std::vector<double> ramp(std::size_t count) {
  std::vector<double> values(count);
  for (std::size_t n = 0; n < count; ++n) values[n] = static_cast<double>(n + 1);
  return values;
}

// The input `delay` samples before sample n, silence before the start.
double delayed(const std::vector<double>& input, std::size_t n, std::int32_t delay) {
  return n >= static_cast<std::size_t>(delay) ? input[n - delay] : 0.0;
}

// Gain of the new tap at crossfade sample k of `length`: a half cosine that
// leaves exactly `length` samples strictly between the taps.
double fadeGain(std::int64_t k, std::int32_t length) {
  return (1.0 - std::cos(std::numbers::pi * static_cast<double>(k + 1) / (length + 1))) / 2.0;
}

// The line steps its cosine by recursion; its gain drifts from the closed
// form by under 1e-11 up to 192 kHz and under 1e-10 at 768 kHz, far below
// anything audible.
constexpr double kGainTolerance = 1e-10;

// Crossfade sample k between the taps' values `from` and `to`.
::testing::AssertionResult isMix(double actual, double from, double to, std::int64_t k,
                                 std::int32_t length) {
  const double expected = from + fadeGain(k, length) * (to - from);
  if (std::abs(actual - expected) <= kGainTolerance * std::abs(to - from)) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << actual << " is not the mix " << expected << " at crossfade sample " << k;
}

struct DelayCase {
  std::int32_t delay;
  std::int32_t maxDelay;
};

class CDSPModDelayExact : public ::testing::TestWithParam<DelayCase> {};

// Noise rather than a single impulse: every sample is an impulse of its own,
// and the signal is long enough to wrap the ring several times.
TEST_P(CDSPModDelayExact, EverySampleComesOutDelayedByExactlyTheAmount) {
  constexpr std::size_t kLength = 40000;
  const std::vector<double> input = noise(kLength);
  for (const Blocks& blocks : kBlockPatterns) {
    for (const bool inPlace : {false, true}) {
      SCOPED_TRACE(describe(blocks) + (inPlace ? " in place" : ""));
      CDSPModDelay delay;
      delay.prepare(48000.0, GetParam().maxDelay);
      delay.setDelay(GetParam().delay);
      std::vector<double> output = inPlace ? input : std::vector<double>(kLength, 0.0);
      run(delay, inPlace ? output : input, output, 0, kLength, blocks);
      for (std::size_t n = 0; n < kLength; ++n) {
        ASSERT_EQ(output[n], delayed(input, n, GetParam().delay)) << "sample " << n;
      }
    }
  }
}

// 7168 + one internal block fills a ring of 8192 exactly; 8000 lies just
// below a power of two, where a ring without room for the block overwrites.
INSTANTIATE_TEST_SUITE_P(Amounts, CDSPModDelayExact,
                         ::testing::Values(DelayCase{0, 6000}, DelayCase{1, 6000},
                                           DelayCase{1023, 6000}, DelayCase{1024, 6000},
                                           DelayCase{1025, 6000}, DelayCase{5000, 6000},
                                           DelayCase{7168, 7168}, DelayCase{8000, 8000}),
                         [](const auto& test) {
                           return "delay" + std::to_string(test.param.delay);
                         });

struct FadeCase {
  double sampleRate;
  std::int32_t fadeLength;  // round(0.015 x rate), worked out by hand
  std::int32_t from;
  std::int32_t to;
  Blocks blocks;
};

class CDSPModDelayFade : public ::testing::TestWithParam<FadeCase> {};

TEST_P(CDSPModDelayFade, ChangeCrossfadesBetweenTheTapsOverRoundedFifteenMilliseconds) {
  const FadeCase& fade = GetParam();
  constexpr std::size_t kBefore = 6000;
  const std::size_t length = kBefore + 2 * fade.fadeLength + 3000;
  const std::vector<double> input = ramp(length);
  std::vector<double> output(length, 0.0);
  CDSPModDelay delay;
  delay.prepare(fade.sampleRate, 6000);
  delay.setDelay(fade.from);
  run(delay, input, output, 0, kBefore, fade.blocks);
  delay.setDelay(fade.to);
  run(delay, input, output, kBefore, length, fade.blocks);

  for (std::size_t n = 0; n < length; ++n) {
    const double old = delayed(input, n, fade.from);
    const double fresh = delayed(input, n, fade.to);
    const std::int64_t k = static_cast<std::int64_t>(n) - static_cast<std::int64_t>(kBefore);
    if (k < 0) {
      ASSERT_EQ(output[n], old) << "before the change, sample " << n;
    } else if (k < fade.fadeLength) {
      ASSERT_TRUE(isMix(output[n], old, fresh, k, fade.fadeLength));
    } else {
      ASSERT_EQ(output[n], fresh) << "after the crossfade, sample " << n;
    }
  }
}

// 44100 x 0.015 = 661.5 rounds up; a fade of 1440 spans internal blocks; at
// 30 Hz 0.45 rounds to 0, and the crossfade still takes one sample.
INSTANTIATE_TEST_SUITE_P(Rates, CDSPModDelayFade,
                         ::testing::Values(FadeCase{44100.0, 662, 100, 1500, {64}},
                                           FadeCase{48000.0, 720, 2000, 10, {1}},
                                           FadeCase{48000.0, 720, 0, 5000, {4096}},
                                           FadeCase{96000.0, 1440, 300, 0, {1, 64, 1024, 4096, 7}},
                                           FadeCase{30.0, 1, 5, 2, {3}}),
                         [](const auto& test) {
                           return "rate" + std::to_string(static_cast<int>(test.param.sampleRate)) +
                                  "_" + std::to_string(test.index);
                         });

struct RetargetCase {
  const char* name;
  Blocks changesMidFade;
  // The tap the second crossfade goes to; -1 for none.
  std::int32_t second;
};

class CDSPModDelayRetarget : public ::testing::TestWithParam<RetargetCase> {};

// A change during a crossfade waits for its end, then fades on from the tap
// reached; the output follows the two closed forms back to back.
TEST_P(CDSPModDelayRetarget, ChangeDuringACrossfadeFollowsIt) {
  constexpr std::int32_t kFade = 720;  // at 48 kHz
  constexpr std::int32_t kFrom = 100;
  constexpr std::int32_t kTo = 900;
  constexpr std::size_t kBefore = 4000;
  constexpr std::size_t kMidFade = 300;
  constexpr std::size_t kLength = kBefore + 3 * kFade + 1000;
  const std::vector<double> input = ramp(kLength);
  std::vector<double> output(kLength, 0.0);
  const Blocks blocks = {64};
  CDSPModDelay delay;
  delay.prepare(48000.0, 4000);
  delay.setDelay(kFrom);
  run(delay, input, output, 0, kBefore, blocks);
  delay.setDelay(kTo);
  run(delay, input, output, kBefore, kBefore + kMidFade, blocks);
  for (std::int32_t amount : GetParam().changesMidFade) delay.setDelay(amount);
  EXPECT_EQ(delay.delay(), GetParam().changesMidFade.back());
  run(delay, input, output, kBefore + kMidFade, kLength, blocks);

  const std::int32_t second = GetParam().second;
  const std::int32_t last = second < 0 ? kTo : second;
  for (std::size_t n = kBefore; n < kLength; ++n) {
    const std::int64_t k = static_cast<std::int64_t>(n - kBefore);
    if (k < kFade) {
      ASSERT_TRUE(isMix(output[n], delayed(input, n, kFrom), delayed(input, n, kTo), k, kFade));
    } else if (second >= 0 && k < 2 * kFade) {
      ASSERT_TRUE(
          isMix(output[n], delayed(input, n, kTo), delayed(input, n, second), k - kFade, kFade));
    } else {
      ASSERT_EQ(output[n], delayed(input, n, last)) << "settled, sample " << k;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Changes, CDSPModDelayRetarget,
                         ::testing::Values(RetargetCase{"one", {2000}, 2000},
                                           RetargetCase{"latestOfTwo", {3000, 50}, 50},
                                           RetargetCase{"backToTheTarget", {3000, 900}, -1},
                                           RetargetCase{"backToTheStart", {100}, 100}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(CDSPModDelayLimits, AmountsAreClampedToThePreparedMaximum) {
  CDSPModDelay delay;
  delay.prepare(48000.0, 1000);
  delay.setDelay(5000);
  EXPECT_EQ(delay.delay(), 1000);
  delay.setDelay(-3);
  EXPECT_EQ(delay.delay(), 0);
}

TEST(CDSPModDelayLimits, PrepareClearsTheHistoryAndClampsTheKeptAmount) {
  constexpr std::size_t kLength = 3000;
  const std::vector<double> input = noise(kLength);
  std::vector<double> output(kLength, 0.0);
  CDSPModDelay delay;
  delay.prepare(48000.0, 1000);
  delay.setDelay(800);
  run(delay, input, output, 0, kLength, {256});

  delay.prepare(44100.0, 500);
  EXPECT_EQ(delay.delay(), 500);
  run(delay, input, output, 0, kLength, {256});
  for (std::size_t n = 0; n < kLength; ++n) ASSERT_EQ(output[n], delayed(input, n, 500)) << n;
}

TEST(CDSPModDelayLimits, UnpreparedLineCopiesItsInput) {
  const std::vector<double> input = noise(100);
  std::vector<double> output(100, 0.0);
  CDSPModDelay delay;
  delay.setDelay(10);
  EXPECT_EQ(delay.delay(), 0);
  delay.process(input.data(), output.data(), 100);
  EXPECT_EQ(output, input);
}

}  // namespace
}  // namespace qln::test
