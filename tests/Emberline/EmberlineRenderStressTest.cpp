/*
 * Renders a fixed noisy tone through the wrapped plug-in and rejects any output sample that is
 * NaN, infinite or subnormal. The render method does the work: it cycles through a list of block
 * lengths, clamps each block to the samples still due, optionally caps it at 32 samples to run a
 * callback, and classifies both channels. The tests vary the sample rate, ROM program,
 * oversampling factor, parameter extremes, random per-32-sample automation, and a long silence
 * after a full-scale burst.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "Audio/CAudioExtParam.h"
#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamCollector.h"
#include "support/EmberlineAppFixture.h"
#include "support/TestWrapper.h"

namespace qln::test {
namespace {

// Renders through the whole plug-in and checks every output sample: finite
// and never subnormal, whatever the program, factor, rate, block length or
// automation.
class EmberlineRenderStressTest : public EmberlineWrapperFixture {
 protected:
  // Factor indices 0..3, reported as 1 << factor, which gives 1, 2, 4 and 8.
  static constexpr std::int32_t kFactorCount = 4;
  static constexpr std::int32_t kProgramCount = 8;

  void SetUp() override {
    EmberlineWrapperFixture::SetUp();
    // A full-scale mix of a low tone and noise, the same for every render.
    std::mt19937 generator(3);
    std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
    source.resize(kSourceLength);
    for (std::size_t n = 0; n < source.size(); ++n) {
      // A sine stepping 0.05 radians per sample at half scale plus noise of ±0.5, so peaks reach
      // about ±1.0.
      source[n] = 0.5f * static_cast<float>(std::sin(0.05 * double(n))) + noise(generator);
    }
  }

  void setOversampling(std::int32_t factorIndex) {
    CAudioParam* oversampling = wrapper.hostParam("oversampling");
    // Sets value factorIndex + 1, so index 0 sets 1 and index 3 sets 4. Value 0 is never chosen
    // here.
    ASSERT_FALSE(oversampling->setValue(0, 0, factorIndex + 1.0, nullptr));
  }
  void setRate(double rate) {
    // prepare runs after the rate change so that the next render uses the new rate.
    ASSERT_FALSE(wrapper.setSampleRate(rate));
    ASSERT_FALSE(wrapper.prepare());
  }

  // Renders `length` samples of the source (or silence) in the given block
  // lengths, cycling; returns whether every output was finite and normal.
  // `each32` runs before every 32 samples.
  ::testing::AssertionResult render(std::size_t length, const std::vector<std::int32_t>& blocks,
                                    bool silent = false,
                                    const std::function<void(std::size_t)>& each32 = {}) {
    // Sized for the largest block, kMaxBlock, which is also the top of the random block lengths.
    std::vector<float> in(kMaxBlock), left(kMaxBlock), right(kMaxBlock);
    std::size_t done = 0;
    std::size_t turn = 0;
    while (done < length) {
      std::int32_t block = blocks[turn++ % blocks.size()];
      // Clamps to the remainder. For render(2205, kBlocks), the first six blocks total 1075, so
      // the 4096 entry becomes 1130 and the render ends.
      block = static_cast<std::int32_t>(
          std::min<std::size_t>(static_cast<std::size_t>(block), length - done));
      if (each32) {
        // Capping at 32 makes the callback run before every 32 samples, whatever block list is in
        // use.
        block = std::min<std::int32_t>(block, 32);
        each32(done);
      }
      for (std::int32_t n = 0; n < block; ++n) {
        // The source wraps around by modulo. In silent mode every input sample is zero.
        in[static_cast<std::size_t>(n)] = silent ? 0.0f : source[(done + n) % source.size()];
      }
      const CAudioWrapper::CHostChannel ins[] = {{in.data()}, {in.data()}};
      const CAudioWrapper::CHostChannel outs[] = {{left.data()}, {right.data()}};
      wrapper.process(ins, outs, block);
      for (std::int32_t n = 0; n < block; ++n) {
        for (float sample :
             {left[static_cast<std::size_t>(n)], right[static_cast<std::size_t>(n)]}) {
          // Zero and normal values pass. Only NaN, infinity and subnormals fail.
          const int kind = std::fpclassify(sample);
          if (kind == FP_NAN || kind == FP_INFINITE || kind == FP_SUBNORMAL) {
            // Stops at the first bad sample and reports its index counted from the start of this
            // render.
            return ::testing::AssertionFailure() << "sample " << done + n << " is " << sample;
          }
        }
      }
      done += static_cast<std::size_t>(std::max(block, 0));
      // A zero-length block still calls process, but done does not move. turn then advances a
      // second time, so the next list entry is skipped.
      if (block == 0) ++turn;
    }
    return ::testing::AssertionSuccess();
  }

  static constexpr std::size_t kSourceLength = 1 << 16;
  static constexpr std::int32_t kMaxBlock = 8192;
  std::vector<float> source;
};

// For each rate, covers all 8 programs at all 4 factors, rendering rate/20 samples each time: 2205
// samples at 44.1 kHz.
TEST_F(EmberlineRenderStressTest, EveryProgramAtEveryFactorAndRate) {
  const std::vector<std::int32_t> kBlocks = {0, 1, 17, 32, 512, 513, 4096, 8192};
  for (const double rate : {44100.0, 48000.0, 96000.0, 192000.0}) {
    setRate(rate);
    for (std::int32_t program = 0; program < kProgramCount; ++program) {
      // The program is activated before the factor loop, so each factor change is applied on top
      // of that program.
      ASSERT_FALSE(wrapper.masterRegistry().activateRomPreset(program));
      for (std::int32_t factor = 0; factor < kFactorCount; ++factor) {
        SCOPED_TRACE(std::to_string(rate) + " Hz, program " + std::to_string(program) +
                     ", factor " + std::to_string(1 << factor));
        setOversampling(factor);
        ASSERT_TRUE(render(static_cast<std::size_t>(rate / 20), kBlocks));
      }
    }
  }
}

TEST_F(EmberlineRenderStressTest, RangeCornersWithAutomationAndRandomBlocks) {
  std::mt19937 generator(11);
  // Lengths from 0 to kMaxBlock inclusive, so zero-length blocks are part of the mix.
  std::uniform_int_distribution<std::int32_t> blockLength(0, kMaxBlock);
  std::vector<std::int32_t> randomBlocks(64);
  for (std::int32_t& block : randomBlocks) block = blockLength(generator);
  const std::vector<CAudioExtParam*>& params = wrapper.extParams();
  for (const double corner : {0.0, 1.0}) {
    for (CAudioExtParam* param : params) {
      if (param->extName() != "Bypass") {
        // Every external parameter except bypass goes to one extreme, oversampling included.
        // setOversampling then overrides that factor.
        ASSERT_FALSE(param->setNormalized(corner));
      }
    }
    for (std::int32_t factor = 0; factor < kFactorCount; ++factor) {
      SCOPED_TRACE(std::to_string(corner) + ", factor " + std::to_string(1 << factor));
      setOversampling(factor);
      ASSERT_TRUE(render(22050, randomBlocks));
    }
  }
  // Ten parameters (all but the bypass) swept every 32 samples.
  std::uniform_real_distribution<double> anywhere(0.0, 1.0);
  // Oversampling is left out of the sweep below, so the factor stays at index 3, the last one set
  // by the loop above.
  ASSERT_FALSE(wrapper.masterRegistry().activateRomPreset(3));
  ASSERT_TRUE(render(44100, randomBlocks, false, [&](std::size_t) {
    for (CAudioExtParam* param : params) {
      if (param->extName() != "Bypass" && param->extName() != "Oversmp") {
        ASSERT_FALSE(param->setNormalized(anywhere(generator)));
      }
    }
  }));
}

TEST_F(EmberlineRenderStressTest, TenSecondsOfSilenceAfterABurst) {
  ASSERT_FALSE(wrapper.masterRegistry().activateRomPreset(1));
  const std::vector<std::int32_t> kBlocks = {512};
  for (std::int32_t factor : {0, 3}) {
    setOversampling(factor);
    // Replaces the source with full-scale ones for the burst. A fresh fixture runs SetUp again, so
    // other tests still get the tone.
    std::fill(source.begin(), source.end(), 1.0f);
    ASSERT_TRUE(render(4410, kBlocks));
    // 441000 zero samples, ten seconds at 44.1 kHz, after the burst: decay tails must reach zero
    // or stay normal, never subnormal.
    ASSERT_TRUE(render(441000, kBlocks, true));
  }
}

}  // namespace
}  // namespace qln::test
