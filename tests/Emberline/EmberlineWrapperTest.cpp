/*
 * Tests the wrapper between a host and the Emberline engine, starting with its static parsers for
 * the plugin code, the version text and the offline oversampling level. It then tests a started
 * instance: what initialisation loaded, how parameter paths resolve, audio in several host sample
 * formats, timed events inside a block, refused sample rates, latency and host value reports, and
 * state chunks. The fixture helpers address parameters under plugin.modMain and push float blocks
 * through process.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Audio/CAudioEnv.h"
#include "Audio/CAudioExtParam.h"
#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioWrapper.h"
#include "Core/CAppData.h"
#include "Core/CApplication.h"
#include "Core/CWriteSeqBuffer.h"
#include "Other/CAudioInterfaceBase.h"
#include "support/EmberlineAppFixture.h"
#include "support/TestWrapper.h"

namespace qln::test {
namespace {

TEST(CAudioWrapperParsers, PluginCodeAndVersion) {
  // Exactly four characters are accepted and packed into one 32-bit code, the first in the highest
  // byte: '222l' gives 0x3232326C.
  std::uint32_t code = 0;
  EXPECT_FALSE(CAudioWrapper::parsePluginCode("222l", code));
  EXPECT_EQ(code, 0x3232326Cu);
  // Three, five and zero characters are all refused, and each message quotes the rejected text in
  // single quotes.
  for (const char* bad : {"222", "222ll", ""}) {
    const CErrorPtr error = CAudioWrapper::parsePluginCode(bad, code);
    ASSERT_TRUE(error) << bad;
    EXPECT_NE(error->message().find(std::string("'") + bad + "'"), std::string::npos);
  }
  struct {
    const char* text;
    bool valid;
    CAudioWrapper::CVersion version;
  } const kVersions[] = {{"2.8", true, {2, 8, 0}},
                         {"2.8.1", true, {2, 8, 1}},
                         {"2", false, {}},
                         {"2.8.1.4", false, {}},
                         {"2.x", false, {}},
                         {"2..8", false, {}},
                         {"-2.8", false, {}},
                         {"2.99999999999", false, {}},
                         {"2.8.123456789012345678901234567890", false, {}}};
  // Two or three dot-separated non-negative numbers are accepted, with a missing micro read as 0;
  // empty parts, signs, letters, a fourth part and over-long digit runs are refused.
  for (const auto& c : kVersions) {
    CAudioWrapper::CVersion read;
    const CErrorPtr error = CAudioWrapper::parseVersion(c.text, read);
    EXPECT_EQ(!error, c.valid) << c.text;
    // Fields are compared only for accepted texts, since a refused parse promises nothing about
    // them.
    if (c.valid) {
      EXPECT_EQ(read.major, c.version.major);
      EXPECT_EQ(read.minor, c.version.minor);
      EXPECT_EQ(read.micro, c.version.micro);
    }
  }
}

TEST(CAudioWrapperParsers, OfflineLevelFollowsTheRate) {
  // From setting 1, 44.1 kHz gives 2, 72 and 96 kHz keep 1, and 192 kHz gives 0; results are
  // clamped to 0..3, so setting 3 at 44.1 kHz stays 3.
  EXPECT_EQ(CAudioWrapper::offlineLevel(1, 96000.0), 1);
  EXPECT_EQ(CAudioWrapper::offlineLevel(1, 44100.0), 2);
  EXPECT_EQ(CAudioWrapper::offlineLevel(1, 192000.0), 0);
  EXPECT_EQ(CAudioWrapper::offlineLevel(3, 44100.0), 3);
  EXPECT_EQ(CAudioWrapper::offlineLevel(0, 144000.0), 0);
  EXPECT_EQ(CAudioWrapper::offlineLevel(1, 72000.0), 1);
  // The ends of the integer range still step and clamp.
  EXPECT_EQ(CAudioWrapper::offlineLevel(std::numeric_limits<std::int32_t>::max(), 44100.0), 3);
  EXPECT_EQ(CAudioWrapper::offlineLevel(std::numeric_limits<std::int32_t>::min(), 192000.0), 0);
}

class EmberlineWrapperTest : public EmberlineWrapperFixture {
 protected:
  // Throws on a missing path, so a bad name ends the test with that path instead of dereferencing
  // null.
  CAudioParam& param(const std::string& path) {
    CAudioParam* found = wrapper.paramCollector().existingParam("plugin.modMain." + path);
    if (!found) throw std::runtime_error("no parameter " + path);
    return *found;
  }
  void set(const std::string& path, double value) {
    // Writes group 0, element 0; an ASSERT here only leaves this helper, so the caller keeps
    // running.
    ASSERT_FALSE(param(path).setValue(0, 0, value, nullptr));
  }

  // Planar float blocks through the wrapper; returns channel 0.
  std::vector<float> runFloat(const std::vector<float>& input, std::int32_t block = 512) {
    std::vector<float> left(input.size()), right(input.size());
    std::vector<float> in = input;
    // The last block may be shorter: 1000 samples at 512 go as 512 then 488. Both inputs read the
    // same buffer, and the right output is filled but dropped.
    for (std::size_t at = 0; at < input.size(); at += static_cast<std::size_t>(block)) {
      const auto count = static_cast<std::int32_t>(
          std::min<std::size_t>(static_cast<std::size_t>(block), input.size() - at));
      const CAudioWrapper::CHostChannel ins[] = {{in.data() + at}, {in.data() + at}};
      const CAudioWrapper::CHostChannel outs[] = {{left.data() + at}, {right.data() + at}};
      wrapper.process(ins, outs, count);
    }
    return left;
  }
};

TEST_F(EmberlineWrapperTest, InitReadsTheProjectAndStartsOnTheFirstProgram) {
  EXPECT_EQ(wrapper.pluginCode(), 0x3232326Cu);
  EXPECT_EQ(wrapper.version().major, 2);
  EXPECT_EQ(wrapper.version().minor, 8);
  EXPECT_EQ(wrapper.version().micro, 0);
  EXPECT_TRUE(wrapper.hasTail());
  EXPECT_DOUBLE_EQ(wrapper.tailSeconds(), 0.4);
  EXPECT_EQ(wrapper.intChannelCount(), 8);
  EXPECT_EQ(wrapper.groupCount(), 8);
  EXPECT_EQ(wrapper.minWindowWidth(), 624);
  EXPECT_EQ(wrapper.minWindowHeight(), 163);
  std::vector<std::string> names;
  for (const CAudioExtParam* ext : wrapper.extParams()) names.push_back(ext->extName());
  EXPECT_EQ(names,
            (std::vector<std::string>{"Bypass", "Oversmp", "Model", "Mode", "VParam", "IParam",
                                      "EmphLo", "EmphHi", "EQLo", "EQHi", "OutGain"}));
  // Group 0, element 1 of em-gain is host index 7, which the name list shows as EmphHi.
  EXPECT_EQ(wrapper.extParamIndex(param("modEmberline.em-gain"), 0, 1), 7);
  // Program 0, "Default": "2X", and the triode model agrees with its constants.
  EXPECT_EQ(param("oversampling").value(0, 0), 2.0);
  EXPECT_EQ(param("modEmberline.koren-model").value(0, 0), 0.0);
  EXPECT_DOUBLE_EQ(param("modEmberline.koren-params.mu").value(0, 0), 42.4);
  // Starting on the first program records no undo step.
  EXPECT_EQ(wrapper.interfaceBase().paramUndo().stepCount(), 0);
  EXPECT_EQ(param("host-oversampling-mode").value(0, 0), 0.0);
}

// The paths the host list and the editor's bridges name are where the live
// parameters sit, and they report those paths in errors and log lines.
TEST_F(EmberlineWrapperTest, LiveParametersSitAtThePathsTheirUsersName) {
  const std::string prefix = "plugin.modMain.";
  std::vector<std::string> paths;
  for (const char* bridged :
       {"modEmberline.mode", "modEmberline.koren-model", "modEmberline.voltage",
        "modEmberline.current", "modEmberline.em-gain", "modEmberline.eq-gain", "modOutGain.gain",
        "oversampling", "bypass-enable", "host-offline", "host-latency-change",
        "modEmberline.koren-params.mu", "modEmberline.koren-params.mult",
        "modEmberline.koren-params.mode-name"}) {
    paths.push_back(prefix + bridged);
  }
  for (const CAudioExtParam* ext : wrapper.extParams()) paths.push_back(ext->param()->fullName());
  CObject& root = *wrapper.pluginObject()->parent();
  for (const std::string& path : paths) {
    CAudioParam* live = nullptr;
    // Each path must resolve to the same object through the collector, from the root and from the
    // plugin object, and that object must carry the path as its full name.
    ASSERT_FALSE(wrapper.paramCollector().findParam(path, {}, live)) << path;
    EXPECT_EQ(live->getAttr(CObject::kAttrFullName), path);
    EXPECT_EQ(root.findObject(path), live) << path;
    EXPECT_EQ(wrapper.pluginObject()->findObject(path), live) << path;
  }
  EXPECT_EQ(wrapper.extParams()[10]->param()->fullName(), prefix + "modOutGain.gain");
  // 'plugin' names the plugin object itself, and repeating the segment finds nothing.
  EXPECT_EQ(wrapper.pluginObject()->findObject("plugin"), wrapper.pluginObject());
  EXPECT_EQ(wrapper.pluginObject()->findObject("plugin.plugin"), nullptr);
}

TEST_F(EmberlineWrapperTest, BypassReturnsTheInputInEveryHostFormat) {
  set("bypass-enable", 1.0);
  // Bypass keeps the processed path's latency, so the dry signal stays aligned.
  const std::int32_t latency = wrapper.latency();
  EXPECT_EQ(latency, 1758);
  constexpr std::size_t kLength = 6000;
  std::vector<double> source(kLength);
  for (std::size_t n = 0; n < kLength; ++n) source[n] = std::sin(0.01 * double(n)) * 0.5;
  // Interleaved doubles in, planar floats and a third, unprocessed channel out.
  std::vector<double> interleaved(2 * kLength);
  for (std::size_t n = 0; n < kLength; ++n) interleaved[2 * n] = interleaved[2 * n + 1] = source[n];
  // Prefilled with 7, so the zero check below proves the third channel was written, not left as it
  // was.
  std::vector<float> left(kLength, 7.0f), right(kLength, 7.0f), extra(kLength, 7.0f);
  // 6000 samples go as eight 700-sample blocks and a final 400.
  for (std::size_t at = 0; at < kLength; at += 700) {
    const auto count = static_cast<std::int32_t>(std::min<std::size_t>(700, kLength - at));
    using CType = CAudioWrapper::CSampleType;
    // Each input points into the interleaved buffer with 64-bit samples and a stride of 2: left on
    // even indices, right on odd.
    const CAudioWrapper::CHostChannel ins[] = {
        {interleaved.data() + 2 * at, CType::kFloat64, 2},
        {interleaved.data() + 2 * at + 1, CType::kFloat64, 2}};
    const CAudioWrapper::CHostChannel outs[] = {
        {left.data() + at}, {right.data() + at}, {extra.data() + at}};
    wrapper.process(ins, outs, count);
  }
  // Only samples after the latency are compared, exactly, against the source rounded to float.
  for (std::size_t n = static_cast<std::size_t>(latency); n < kLength; ++n) {
    ASSERT_EQ(left[n], static_cast<float>(source[n - latency])) << n;
    ASSERT_EQ(right[n], left[n]) << n;
  }
  for (float sample : extra) ASSERT_EQ(sample, 0.0f);
}

TEST_F(EmberlineWrapperTest, EventsSplitTheBlockWhereTheyFall) {
  CAudioWrapper::CTimedEvent event;
  event.position = 100;
  ASSERT_TRUE(wrapper.queueEvent(event));
  const double before = wrapper.audioEnv().currentTime();
  runFloat(std::vector<float>(512, 0.0f));
  ASSERT_EQ(wrapper.eventTimes.size(), 1u);
  // An event at sample 100 runs 100 / 44100 s after the block start, so the block was split there.
  EXPECT_DOUBLE_EQ(wrapper.eventTimes[0] - before, 100.0 / 44100.0);
  // A call without samples succeeds and changes nothing.
  wrapper.process({}, {}, 0);
}

// An event the host placed at or past the block's end applies at the
// block's last sample; a block without samples still delivers its events.
TEST_F(EmberlineWrapperTest, LateEventsApplyAtTheLastSample) {
  for (const std::uint32_t position : {512u, 600u, 0xFFFFFFFFu}) {
    CAudioWrapper::CTimedEvent event;
    event.position = position;
    ASSERT_TRUE(wrapper.queueEvent(event));
  }
  const double before = wrapper.audioEnv().currentTime();
  runFloat(std::vector<float>(512, 0.0f));
  ASSERT_EQ(wrapper.eventTimes.size(), 3u);
  // Positions 512, 600 and 0xFFFFFFFF all land on sample 511 of the 512-sample block.
  for (const double time : wrapper.eventTimes) EXPECT_DOUBLE_EQ(time - before, 511.0 / 44100.0);
  CAudioWrapper::CTimedEvent event;
  event.position = 40;
  ASSERT_TRUE(wrapper.queueEvent(event));
  // No channels and no samples, yet the event queued at 40 is delivered, bringing the count to 4.
  wrapper.process({}, {}, 0);
  EXPECT_EQ(wrapper.eventTimes.size(), 4u);
}

// A rate outside 8 kHz to 768 kHz is refused and the engine keeps its own.
TEST_F(EmberlineWrapperTest, RatesOutsideTheSupportedRangeAreRefused) {
  const double rate = wrapper.audioEnv().sampleRate();
  // Values just outside each end, plus zero, negative, NaN and infinity, must each be refused with
  // the same identifier and leave the rate as it was.
  for (const double wild :
       {100e6, 768000.5, 7999.0, 0.0, -48000.0, std::numeric_limits<double>::quiet_NaN(),
        std::numeric_limits<double>::infinity()}) {
    const CErrorPtr error = wrapper.setSampleRate(wild);
    ASSERT_TRUE(error) << wild;
    EXPECT_EQ(error->identifier(), "@qlnstr_CAudioWrapper_setSampleRate_InvalidRate");
    EXPECT_EQ(wrapper.audioEnv().sampleRate(), rate);
  }
  // The message is the identifier followed by text, with the rate printed as 1e+08.
  EXPECT_EQ(wrapper.setSampleRate(100e6)->message(),
            "@qlnstr_CAudioWrapper_setSampleRate_InvalidRate Sample rate 1e+08 Hz is outside the "
            "supported range 8000 to 768000 Hz.");
  // Both ends are inclusive: the rate is accepted and prepare succeeds at it.
  for (const double edge : {8000.0, 768000.0}) {
    EXPECT_FALSE(wrapper.setSampleRate(edge)) << edge;
    EXPECT_FALSE(wrapper.prepare()) << edge;
  }
}

TEST_F(EmberlineWrapperTest, SwitchingOversamplingReportsTheNewLatencyOnce) {
  runFloat(std::vector<float>(512, 0.0f));
  EXPECT_EQ(wrapper.latencyChanges, 0);
  set("oversampling", 4.0);
  // Twenty blocks let the switch to state 4 finish; the change is counted once, not per block.
  for (int block = 0; block < 20; ++block) runFloat(std::vector<float>(512, 0.0f));
  EXPECT_EQ(wrapper.latencyChanges, 1);
  EXPECT_EQ(wrapper.latency(), 1806);
  EXPECT_TRUE(wrapper.isLatencyChanged());
  // The host-latency-change parameter rises only when idle runs, not on the audio path that made
  // the switch.
  EXPECT_EQ(param("host-latency-change").value(0, 0), 0.0);
  wrapper.idle();
  EXPECT_EQ(param("host-latency-change").value(0, 0), 1.0);
}

TEST_F(EmberlineWrapperTest, NewSampleRateWaitsForPrepare) {
  ASSERT_FALSE(wrapper.setSampleRate(96000.0));
  // Between setSampleRate and prepare the output is silent, even for a constant 1.0 input.
  const std::vector<float> silent = runFloat(std::vector<float>(512, 1.0f));
  for (float sample : silent) ASSERT_EQ(sample, 0.0f);
  ASSERT_FALSE(wrapper.prepare());
  set("bypass-enable", 1.0);
  const std::vector<float> out = runFloat(std::vector<float>(8192, 1.0f));
  // After prepare, a bypassed constant input reaches the output once the latency has passed, and
  // the latency is no longer the 44.1 kHz value.
  EXPECT_EQ(out.back(), 1.0f);
  EXPECT_NE(wrapper.latency(), 1758);
}

// Changes the host did not make reach it; its own do not come back.
TEST_F(EmberlineWrapperTest, EngineChangesOfHostParametersGoToTheHost) {
  CAudioExtParam& emphasisHigh = *wrapper.extParams()[7];
  // A change the host made is not echoed back to it.
  ASSERT_FALSE(emphasisHigh.setNormalized(0.25));
  EXPECT_TRUE(wrapper.hostValues.empty());
  CAudioParam& emphasis = param("modEmberline.em-gain");
  // An engine change of em-gain element 1 to linear 1.0 is reported at host index 7, normalised as
  // (0 + 24) / 48 = 0.5.
  ASSERT_FALSE(emphasis.setValue(0, 1, 1.0, nullptr));
  ASSERT_EQ(wrapper.hostValues.size(), 1u);
  EXPECT_EQ(wrapper.hostValues[0].first, 7);
  // 0 dB in -24..24 dB.
  EXPECT_NEAR(wrapper.hostValues[0].second, 0.5, 1e-12);
}

TEST_F(EmberlineWrapperTest, OfflineRenderingRaisesTheOversampling) {
  // The mode 2 expected here equals offlineLevel(1, 44100.0) above; going back online resets it to
  // 0.
  wrapper.setOffline(true);
  EXPECT_EQ(param("host-offline").value(0, 0), 1.0);
  EXPECT_EQ(param("host-oversampling-mode").value(0, 0), 2.0);
  wrapper.setOffline(false);
  EXPECT_EQ(param("host-oversampling-mode").value(0, 0), 0.0);
}

// Whatever number the user's settings hold, the level stays in 0..3.
TEST_F(EmberlineWrapperTest, OfflineLevelSettingAtAnyNumberStaysInRange) {
  CAppData& group = *CApplication::instance()->appData("group");
  struct {
    const char* level;
    double mode;
  } const kLevels[] = {{"2147483647", 3.0},
                       {"-2147483648", 0.0},
                       {"99999999999999999999999", 3.0},
                       {"-99999999999999999999999", 0.0}};
  // The level is read from the 'group' settings as text at each setOffline; values at or beyond
  // the int32 limits must clamp to 3 or 0.
  for (const auto& c : kLevels) {
    ASSERT_FALSE(group.setValue("oversampling-level", c.level));
    wrapper.setOffline(true);
    EXPECT_EQ(param("host-oversampling-mode").value(0, 0), c.mode) << c.level;
    wrapper.setOffline(false);
  }
}

class EmberlineWrapperStateTest : public EmberlineWrapperTest {
 protected:
  std::vector<std::uint8_t> state(bool program, bool prefix) {
    CWriteSeqBuffer out;
    EXPECT_FALSE(wrapper.getState(out, program, prefix));
    std::vector<std::uint8_t> bytes;
    out.copyTo(bytes);
    return bytes;
  }
  // Each host parameter is read at its own group and element, plus Vbias, which has no host slot,
  // so values only the engine holds are checked too.
  std::vector<double> storedValues() {
    std::vector<double> values;
    for (const CAudioExtParam* ext : wrapper.extParams()) {
      values.push_back(ext->param()->value(ext->group(), ext->element()));
    }
    values.push_back(param("modEmberline.koren-params.Vbias").value(0, 0));
    return values;
  }
  void changeEverything() {
    for (CAudioExtParam* ext : wrapper.extParams()) ASSERT_FALSE(ext->setNormalized(0.77));
  }
};

TEST_F(EmberlineWrapperStateTest, ChunksRestoreEveryParameterBitExactly) {
  changeEverything();
  for (const bool program : {true, false}) {
    for (const bool prefix : {false, true}) {
      SCOPED_TRACE(std::to_string(program) + std::to_string(prefix));
      const std::vector<double> saved = storedValues();
      const std::vector<std::uint8_t> chunk = state(program, prefix);
      if (prefix) {
        // The prefix is 16 zero bytes ahead of the state, so a prefixed chunk must be longer than
        // 16.
        ASSERT_GT(chunk.size(), 16u);
        EXPECT_EQ(std::vector<std::uint8_t>(chunk.begin(), chunk.begin() + 16),
                  std::vector<std::uint8_t>(16, 0));
      }
      // Moved to 0.1 so the restore has something to undo; the values must then match bit for bit.
      for (CAudioExtParam* ext : wrapper.extParams()) ASSERT_FALSE(ext->setNormalized(0.1));
      ASSERT_FALSE(wrapper.setState(chunk.data(), chunk.size(), program, prefix));
      EXPECT_EQ(storedValues(), saved);
    }
  }
}

TEST_F(EmberlineWrapperStateTest, BadChunksChangeNothing) {
  changeEverything();
  const std::vector<double> before = storedValues();
  const std::vector<std::uint8_t> chunk = state(true, false);
  std::vector<std::uint8_t> corrupt = chunk;
  // A chunk with one byte XORed in the middle and one cut in half must both be refused.
  corrupt[corrupt.size() / 2] ^= 0x5A;
  const std::vector<std::uint8_t> truncated(chunk.begin(), chunk.begin() + chunk.size() / 2);
  EXPECT_TRUE(wrapper.setState(corrupt.data(), corrupt.size(), true, false));
  EXPECT_TRUE(wrapper.setState(truncated.data(), truncated.size(), true, false));
  // A bank where a program is expected.
  const std::vector<std::uint8_t> bank = state(false, false);
  // A bank chunk loaded where a program is expected is refused as well, and none of the three
  // attempts changed anything.
  EXPECT_TRUE(wrapper.setState(bank.data(), bank.size(), true, false));
  EXPECT_EQ(storedValues(), before);
  // With the prefix, 16 bytes or fewer are no state at all.
  EXPECT_FALSE(wrapper.setState(chunk.data(), 16, true, true));
  EXPECT_EQ(storedValues(), before);
}

}  // namespace
}  // namespace qln::test
