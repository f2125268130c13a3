#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "Audio/Processes/CModFilterFIR.h"
#include "Audio/Processes/CModResampler.h"
#include "support/PlainResampling.h"
#include "support/ResamplerFixture.h"

namespace qln::test {
namespace {

// Exponents as "Auto;1X;2X;4X;8X" (0..4) and the host's request (-3..3) give them.
TEST(CModResamplerRule, ExponentFollowsModeUnlessAutoOrTheHostInsists) {
  struct {
    double mode, hostMode;
    std::int32_t exponent;
  } const kCases[] = {
      {2, 0, 1},
      {1, 0, 0},
      {3, 0, 2},
      {4, 0, 3},
      {0, 2, 2},
      {0, 0, 0},
      {2, -3, 3},
      {4, -1, 1},
      {3, 1, 2},
      {0, -2, 2},
      // Halves round away from zero: 2.5 is "4X", -0.5 asks for x2.
      {2.5, 0, 2},
      {2.4, 0, 1},
      {2, -0.5, 1},
      {0, 0.5, 1},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(CModResampler::exponentFor(c.mode, c.hostMode), c.exponent)
        << c.mode << " / " << c.hostMode;
  }
}

class EmberlineResamplerTest : public ResamplerFixture {
 protected:
  static CDataNode roundTrip(const std::string& mode) {
    return qln::test::roundTrip("trip" + mode, mode);
  }
  // Names of the stage processes in running order, each with the shared
  // definition it was made from.
  static std::vector<std::string> stagesOf(const CModResampler& resampler) {
    std::vector<std::string> names;
    for (std::int32_t position = 0; position < resampler.stageProcessCount(); ++position) {
      const CAudioProcessBase& stage = resampler.stageProcess(position);
      names.push_back(std::string(stage.name()) + ":" + stage.definition().name());
    }
    return names;
  }
  // Sines from 40 Hz to 17.9 kHz with fixed random phases, peak below 1.
  static std::vector<double> bandLimited(std::size_t length) {
    std::mt19937 generator(7);
    std::uniform_real_distribution<double> phase(0.0, 2.0 * std::numbers::pi);
    const double frequencies[] = {40.0, 333.0, 1250.0, 4321.0, 9876.0, 15000.0, 17900.0};
    std::vector<double> made(length, 0.0);
    for (double frequency : frequencies) {
      const double offset = phase(generator);
      for (std::size_t n = 0; n < length; ++n) {
        made[n] += std::sin(2.0 * std::numbers::pi * frequency * double(n) / kHostRate + offset) /
                   std::size(frequencies);
      }
    }
    return made;
  }
  // The error of `output` against `input` delayed by `latency`, over the
  // samples after `settled`, in dB of the input's power.
  static double errorDecibels(const std::vector<double>& input, const std::vector<double>& output,
                              std::size_t latency, std::size_t settled) {
    double error = 0.0;
    double power = 0.0;
    for (std::size_t n = settled; n < output.size(); ++n) {
      const double difference = output[n] - input[n - latency];
      error += difference * difference;
      power += input[n - latency] * input[n - latency];
    }
    return 10.0 * std::log10(error / power);
  }
};

TEST_F(EmberlineResamplerTest, StagesKeepTheSteepFiltersNextToTheHostRate) {
  makeGraph(roundTrip("4"), 64);
  const std::vector<std::string> up8 = {
      "modInterpInterp:modUpsamplerInterpolator", "modFilter:modUpsamplerFilterSteep",
      "modInterpInterp:modUpsamplerInterpolator", "modFilter:modResamplerFilterSoft",
      "modInterpInterp:modUpsamplerInterpolator", "modFilter:modResamplerFilterSoft"};
  const std::vector<std::string> down8 = {
      "modFilter:modResamplerFilterSoft",    "modInterpDecim:modDownsamplerDecimator",
      "modFilter:modResamplerFilterSoft",    "modInterpDecim:modDownsamplerDecimator",
      "modFilter:modDownsamplerFilterSteep", "modInterpDecim:modDownsamplerDecimator"};
  EXPECT_EQ(stagesOf(resamplerNamed("up")), up8);
  EXPECT_EQ(stagesOf(resamplerNamed("down")), down8);

  struct {
    double mode, hostMode;
    std::int32_t exponent;
  } const kSwitches[] = {{2, 0, 1}, {0, 2, 2}, {2, -3, 3}, {1, 0, 0}, {3, 0, 2}};
  for (const auto& c : kSwitches) {
    set("oversampling", c.mode);
    set("host-oversampling-mode", c.hostMode);
    run(std::vector<double>(64, 0.0), 64);
    while (top().isRestructuring()) run(std::vector<double>(64, 0.0), 64);
    SCOPED_TRACE(c.exponent);
    EXPECT_EQ(resamplerNamed("up").exponent(), c.exponent);
    EXPECT_EQ(resamplerNamed("down").exponent(), c.exponent);
    const auto stages = static_cast<std::ptrdiff_t>(2 * c.exponent);
    EXPECT_EQ(stagesOf(resamplerNamed("up")),
              std::vector<std::string>(up8.begin(), up8.begin() + stages));
    EXPECT_EQ(stagesOf(resamplerNamed("down")),
              std::vector<std::string>(down8.end() - stages, down8.end()));
  }
}

// Across 8X -> 2X the new lane's up resampler is fed the sine from the
// switch on: once it has taken over, its steep stage gives the steady
// response to the running sine, with no new start.
TEST_F(EmberlineResamplerTest, GoingFrom8XTo2XLeavesTheSteepStageOnTheSteadyResponse) {
  constexpr std::int32_t kBlock = 64;
  // Steep up filter at twice the host rate: half-length 330, block 2^6.
  constexpr double kSteepLatency = 330 + 64;
  constexpr double kFrequency = 1000.0;
  makeGraph(roundTrip("4"), kBlock);
  std::size_t hostSamples = 0;
  auto block = [&] {
    std::vector<double> input(kBlock);
    for (std::int32_t n = 0; n < kBlock; ++n) {
      input[static_cast<std::size_t>(n)] =
          std::sin(2.0 * std::numbers::pi * kFrequency * double(hostSamples + n) / kHostRate);
    }
    run(input, kBlock);
    hostSamples += kBlock;
  };
  for (int warm = 0; warm < 100; ++warm) block();
  set("oversampling", 2.0);
  block();
  while (top().isRestructuring()) block();
  CModResampler& up = resamplerNamed("up");
  ASSERT_EQ(up.exponent(), 1);
  block();
  const double* out = up.stageProcess(1).output(0, 0).data();
  const std::size_t first = 2 * (hostSamples - kBlock);
  for (std::int32_t n = 0; n < 2 * kBlock; ++n) {
    const double expected = std::sin(2.0 * std::numbers::pi * kFrequency *
                                     (double(first + n) - kSteepLatency) / (2.0 * kHostRate));
    ASSERT_NEAR(out[n], expected, 1e-6) << n;
  }
}

// Switching the factor while a sine plays: the output crossfades from the
// old lane to the primed new one, and never moves faster than the sine and
// the crossfade's half cosine allow together.
TEST_F(EmberlineResamplerTest, SwitchingTheFactorNeverSteps) {
  constexpr double kFrequency = 1000.0;
  constexpr double kFadeSamples = 662.0;  // round(0.015 x 44100), halves away from zero
  const double steepest =
      2.0 * std::numbers::pi * kFrequency / kHostRate + std::numbers::pi / (2.0 * kFadeSamples);
  makeGraph(roundTrip("2"), 128);
  constexpr std::size_t kStretch = 8192;
  const std::pair<double, double> kSwitches[] = {{4, 0}, {3, 0}, {1, 0}, {0, -3}, {2, 0}};
  const std::vector<double> input =
      sine(kFrequency, kHostRate, kStretch * (std::size(kSwitches) + 1));
  // The first stretch only lets the sine's own onset pass.
  std::vector<double> previous =
      run(std::vector<double>(input.begin(), input.begin() + kStretch), 128);
  double last = previous.back();
  std::size_t at = kStretch;
  for (const auto& [mode, hostMode] : kSwitches) {
    set("oversampling", mode);
    set("host-oversampling-mode", hostMode);
    const auto from = input.begin() + static_cast<std::ptrdiff_t>(at);
    for (double sample : run(std::vector<double>(from, from + kStretch), 128)) {
      ASSERT_LE(std::abs(sample - last), steepest) << at;
      last = sample;
      ++at;
    }
  }
  EXPECT_FALSE(top().isRestructuring());
}

// Up then down at each factor: a signal below 18 kHz comes back as itself,
// delayed by the reported latency. Latencies in host samples, from the
// filters' half-lengths and block latencies (steep up 330 + 2^6, soft 32 +
// 2^5, steep down 531 + 2^7, each at its own rate), each decimator padding
// an odd latency to the next whole sample.
TEST_F(EmberlineResamplerTest, RoundTripReturnsTheInputDelayedByTheReportedLatency) {
  struct {
    const char* mode;
    std::int32_t latency;
    std::int32_t block;
  } const kCases[] = {{"2", 527, 256}, {"3", 559, 100}, {"4", 575, 512}};
  const std::vector<double> input = bandLimited(32768);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.mode);
    makeGraph(roundTrip(c.mode), c.block);
    const std::vector<double> output = run(input, c.block);
    EXPECT_EQ(graph->latency(), c.latency);
    const double error = errorDecibels(input, output, static_cast<std::size_t>(c.latency), 8192);
    std::printf("round trip at x%d: error %.1f dB\n", 1 << resamplerNamed("up").exponent(), error);
    EXPECT_LT(error, -100.0);
  }
}

// Images of each factor's upsampler and aliases of each downsampler,
// measured with sines on exact DFT bins (so nothing leaks between bins):
// every image or alias stays more than 120 dB below the sine, and the
// passband keeps the sine's level.
class EmberlineResamplerRejectionTest : public EmberlineResamplerTest {
 protected:
  static constexpr std::size_t kAnalysed = 16384;
  static constexpr std::size_t kSettle = 8192;

  static CDataNode single(const std::string& name, std::int32_t exponent, bool up) {
    CDataNode made = composite(name, std::to_string(exponent + 1));
    made.addChild(resampler(up ? "up" : "down", up));
    return made;
  }
};

TEST_F(EmberlineResamplerRejectionTest, UpsamplerImagesStayFarBelowTheSignal) {
  const double kTones[] = {1000.0, 10000.0, 18000.0, 20000.0};
  for (std::int32_t exponent = 1; exponent <= CModResampler::kMaxExponent; ++exponent) {
    const std::size_t factor = std::size_t{1} << exponent;
    makeGraph(single("images" + std::to_string(exponent), exponent, true), 512);
    const double resolution = kHostRate * double(factor) / kAnalysed;
    double worst = 0.0;
    for (double tone : kTones) {
      const auto bin = static_cast<std::size_t>(std::lround(tone / resolution));
      const std::vector<double> input =
          sine(double(bin) * resolution, kHostRate, (kSettle + kAnalysed) / factor);
      const std::vector<double> output = runTop(input, 512);
      const double level = amplitudeAt(output, kAnalysed, bin);
      EXPECT_NEAR(level, 1.0, 1e-6) << tone;
      for (std::size_t image = 1; image < factor; ++image) {
        for (const std::size_t at :
             {image * kAnalysed / factor - bin, image * kAnalysed / factor + bin}) {
          worst = std::max(worst, amplitudeAt(output, kAnalysed, at) / level);
        }
      }
    }
    std::printf("upsampler x%zu: images at most %.1f dB\n", factor, decibels(worst));
    EXPECT_LT(decibels(worst), -120.0) << factor;
  }
}

TEST_F(EmberlineResamplerRejectionTest, DownsamplerAliasesStayFarBelowTheSignal) {
  struct {
    std::int32_t exponent;
    std::vector<double> tones;
  } const kCases[] = {{1, {22700.0, 30000.0, 40000.0}},
                      {2, {22700.0, 60000.0, 80000.0}},
                      {3, {22700.0, 100000.0, 170000.0}}};
  const double resolution = kHostRate / kAnalysed;
  for (const auto& c : kCases) {
    const std::size_t factor = std::size_t{1} << c.exponent;
    const double rate = kHostRate * double(factor);
    makeGraph(single("aliases" + std::to_string(c.exponent), c.exponent, false), 512, rate);
    // A tone well inside the passband keeps its level.
    const std::size_t passBin = std::size_t(std::lround(10000.0 / resolution));
    const std::vector<double> pass =
        runTop(sine(double(passBin) * resolution, rate, (kSettle + kAnalysed) * factor), 512);
    EXPECT_NEAR(amplitudeAt(pass, kAnalysed, passBin), 1.0, 1e-6);
    double worst = 0.0;
    for (double tone : c.tones) {
      const auto bin = static_cast<std::size_t>(std::lround(tone / resolution));
      const std::vector<double> output =
          runTop(sine(double(bin) * resolution, rate, (kSettle + kAnalysed) * factor), 512);
      std::size_t alias = bin % kAnalysed;
      if (alias > kAnalysed / 2) alias = kAnalysed - alias;
      worst = std::max(worst, amplitudeAt(output, kAnalysed, alias));
    }
    std::printf("downsampler x%zu: aliases at most %.1f dB\n", factor, decibels(worst));
    EXPECT_LT(decibels(worst), -120.0) << factor;
  }
}

// The alignment the chain relies on: a dry path joined with the resampled
// one at the host rate (the bypass), and two paths joined at the
// oversampled rate after only one of them went through a filter first (the
// triode's two inputs), line up to the sample at every factor.
class EmberlineResamplerAlignmentTest : public EmberlineResamplerTest {
 protected:
  // A half-band low-pass at the host rate, 394 samples late (330 + 2^6).
  static CDataNode lowPass(const std::string& name) {
    CDataNode made =
        node("audio:modFilterFIR", name,
             {{"gen-array", "shared::audio.fltarray.firlp"}, {"is-outoforder", "true"}});
    const std::pair<const char*, const char*> settings[] = {
        {"latency", "6"}, {"fixsr", "1"}, {"length", "0.015"}, {"freq", "11025"}, {"beta", "18"}};
    std::int32_t slot = 2;
    for (const auto& [param, value] : settings) {
      made.addChild(realParam(param, "0", "100000", value));
      made.addChild(node("audio:param-alloc", param,
                         {{"param-name", param}, {"index", std::to_string(slot++)}}));
    }
    return made;
  }
  // Sines below 9 kHz, inside the low-pass's passband.
  static std::vector<double> lowBand(std::size_t length) {
    const double frequencies[] = {55.0, 440.0, 2500.0, 6100.0, 8800.0};
    std::vector<double> made(length, 0.0);
    for (double frequency : frequencies) {
      for (std::size_t n = 0; n < length; ++n) {
        made[n] +=
            std::sin(2.0 * std::numbers::pi * frequency * double(n) / kHostRate + frequency) / 5.0;
      }
    }
    return made;
  }
};

TEST_F(EmberlineResamplerAlignmentTest, DryPathMeetsTheResampledPathAtEveryFactor) {
  struct {
    const char* mode;
    std::int32_t latency;
  } const kCases[] = {{"1", 0}, {"2", 527}, {"3", 559}, {"4", 575}};
  const std::vector<double> input = bandLimited(16384);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.mode);
    CDataNode made = composite(std::string("dry") + c.mode, c.mode);
    made.addChild(node("audio:modNode", "in"));
    made.addChild(resampler("up", true));
    made.addChild(resampler("down", false));
    made.addChild(node("audio:modNode", "join"));
    made.addChild(node("audio:process-link", "dry", {{"src", "in"}, {"dst", "join/1"}}));
    made.addChild(node("audio:process-link", "out", {{"src", "join/1"}, {"dst", "*/1"}}));
    makeGraph(made, 256);
    const auto ports = runTopPorts(input, 256, 2);
    EXPECT_EQ(top().latency(), c.latency);
    const double error = errorDecibels(ports[1], ports[0], 0, 8192);
    EXPECT_LT(error, -100.0);
    // The dry port is the input, delayed by exactly the latency.
    EXPECT_EQ(ports[1][9000], input[9000 - static_cast<std::size_t>(c.latency)]);
  }
}

TEST_F(EmberlineResamplerAlignmentTest, FilteredAndDirectPathsMeetAtTheOversampledRate) {
  const std::vector<double> input = lowBand(16384);
  for (const char* mode : {"2", "3", "4"}) {
    SCOPED_TRACE(mode);
    CDataNode made = composite(std::string("pair") + mode, mode);
    made.addChild(node("audio:modNode", "in"));
    made.addChild(lowPass("lp"));
    made.addChild(resampler("up", true));
    CDataNode second = resampler("up2", true);
    second.attr("is-outoforder", "true");
    made.addChild(second);
    made.addChild(node("audio:modNode", "join"));
    made.addChild(node("audio:process-link", "a", {{"src", "in"}, {"dst", "lp"}}));
    made.addChild(node("audio:process-link", "b", {{"src", "lp"}, {"dst", "up2"}}));
    made.addChild(node("audio:process-link", "c", {{"src", "up2"}, {"dst", "join/1"}}));
    made.addChild(node("audio:process-link", "d", {{"src", "join/1"}, {"dst", "*/1"}}));
    makeGraph(made, 256);
    const auto ports = runTopPorts(input, 256, 2);
    const std::size_t factor = std::size_t{1} << top().rateShift();
    ASSERT_EQ(ports[0].size(), input.size() * factor);
    EXPECT_LT(errorDecibels(ports[1], ports[0], 0, 8192 * factor), -100.0);
  }
}

}  // namespace
}  // namespace qln::test

namespace qln::test {
namespace {

// Each factor's upsampler and downsampler on noise, against the rate changes
// and the full-rate filters done in the plainest way: zero insertion then
// the whole convolution, or the whole convolution then every other sample.
// The responses are the stages' designed ones; what is checked is that the
// stages compute exactly what the full-rate filters would.
class EmberlineResamplerStagesTest : public EmberlineResamplerRejectionTest {
 protected:
  static constexpr double kInterpolatorGain = 2.0;
  // Against the output's peak: the transforms' round-off, far inside 1e-9.
  static constexpr double kRelativeTolerance = 1e-12;

  static std::vector<double> noise(std::size_t count) {
    std::mt19937_64 generator(99);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    std::vector<double> made(count);
    for (double& value : made) value = uniform(generator);
    return made;
  }
  static CStageFilter filterAt(const CModResampler& resampler, std::int32_t position) {
    auto& filter = dynamic_cast<CModFilterFIR&>(resampler.stageProcess(position));
    const CModFilterFIRModule& module = filter.module(0, 0);
    CStageFilter made;
    made.taps.assign(module.responseStorage(), module.responseStorage() + module.responseLength());
    made.blockLatency = filter.latency() - (module.responseLength() - 1) / 2;
    return made;
  }
  static void expectClose(const std::vector<double>& actual, const std::vector<double>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    double peak = 0.0, worst = 0.0;
    for (std::size_t n = 0; n < actual.size(); ++n) {
      peak = std::max(peak, std::abs(expected[n]));
      worst = std::max(worst, std::abs(actual[n] - expected[n]));
    }
    ASSERT_GT(peak, 0.1);
    EXPECT_LE(worst, kRelativeTolerance * peak);
  }
};

TEST_F(EmberlineResamplerStagesTest, UpsamplerComputesTheZeroStuffedFullRateFilter) {
  for (std::int32_t exponent = 1; exponent <= CModResampler::kMaxExponent; ++exponent) {
    SCOPED_TRACE(exponent);
    makeGraph(single("upStages" + std::to_string(exponent), exponent, true), 512);
    const CModResampler& up = resamplerNamed("up");
    std::vector<double> expected = noise(4000);
    // 300-sample calls: the calls and the transform blocks do not line up.
    const std::vector<double> output = runTop(expected, 300);
    for (std::int32_t stage = 0; stage < exponent; ++stage) {
      std::vector<double> stuffed(2 * expected.size(), 0.0);
      for (std::size_t i = 0; i < expected.size(); ++i) {
        stuffed[2 * i] = kInterpolatorGain * expected[i];
      }
      expected = filtered(stuffed, filterAt(up, 2 * stage + 1));
    }
    expectClose(output, expected);
  }
}

// The downsampler's last stage meets an odd latency at every factor (steep
// down filter 531 + 2^7), so its decimator keeps the odd samples there.
TEST_F(EmberlineResamplerStagesTest, DownsamplerComputesTheKeptSamplesOfTheFullRateFilter) {
  for (std::int32_t exponent = 1; exponent <= CModResampler::kMaxExponent; ++exponent) {
    SCOPED_TRACE(exponent);
    const std::int32_t factor = 1 << exponent;
    makeGraph(single("downStages" + std::to_string(exponent), exponent, false), 512,
              kHostRate * factor);
    const CModResampler& down = resamplerNamed("down");
    std::vector<double> expected = noise(static_cast<std::size_t>(500 * factor));
    const std::vector<double> output = runTop(expected, 37 * factor);
    std::int64_t latency = 0;
    for (std::int32_t position = 0; position < 2 * exponent; position += 2) {
      const CStageFilter filter = filterAt(down, position);
      const std::vector<double> full = filtered(expected, filter);
      latency += static_cast<std::int64_t>(filter.taps.size() - 1) / 2 + filter.blockLatency;
      const std::int64_t late = latency & 1;
      latency = (latency + late) / 2;
      expected.assign(full.size() / 2, 0.0);
      for (std::size_t j = 0; j < expected.size(); ++j) {
        const std::int64_t at = 2 * static_cast<std::int64_t>(j) - late;
        if (at >= 0) expected[j] = full[static_cast<std::size_t>(at)];
      }
    }
    expectClose(output, expected);
  }
}

}  // namespace
}  // namespace qln::test
