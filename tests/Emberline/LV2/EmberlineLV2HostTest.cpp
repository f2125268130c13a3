#include <gtest/gtest.h>
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/state/state.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Audio/LV2/CAudioWrapperLV2.h"
#include "EmberlineLV2.h"
#include "LilvHost.h"
#include "support/EmberlineAppFixture.h"
#include "support/ModuleHost.h"
#include "support/StoredValues.h"
#include "support/TempPath.h"
#include "support/UridMap.h"

namespace qln::test {
namespace {

// Audio buffers hold the longest block a test runs.
constexpr std::uint32_t kMaxBlock = 8192;
// The block the hand-over polls and the in-process wrapper run.
constexpr std::uint32_t kPollBlock = 64;
// The instance's own thread applies control changes a few milliseconds after
// run() sees them; this is a generous bound for a loaded machine.
constexpr auto kHandOverDeadline = std::chrono::seconds(5);
constexpr auto kPollPause = std::chrono::milliseconds(1);

class EmberlineLV2HostTest : public EmberlineAppFixture {
 protected:
  void SetUp() override {
    ASSERT_FALSE(initError) << initError->message();
    // The modules' own applications keep their data in the platform's folder.
    setenv("XDG_DATA_HOME", moduleData.c_str(), 1);
  }
  void TearDown() override { std::filesystem::remove_all(moduleData); }

  std::unique_ptr<CLilvInstance> instantiate(const char* uri, double rate) {
    const LilvPlugin* plugin = host.plugin(uri);
    if (plugin == nullptr) {
      ADD_FAILURE() << "the bundle does not describe " << uri;
      return nullptr;
    }
    auto instance = std::make_unique<CLilvInstance>(host, plugin, rate, urids, kMaxBlock);
    if (!instance->valid()) {
      ADD_FAILURE() << "no instance with a latency port and state of " << uri << " at " << rate;
      return nullptr;
    }
    return instance;
  }

  // The latency an instance of this process's binding reports when the host
  // sets `ports` (values by port index) before activating it.
  std::int32_t inProcessLatency(std::int32_t channels, double rate, std::vector<float> ports) {
    LV2_Handle handle = CAudioWrapperLV2::create(channels, rate, urids.list());
    if (handle == nullptr) {
      ADD_FAILURE() << "no in-process instance";
      return -1;
    }
    const CAudioWrapperLV2& wrapper = *static_cast<CAudioWrapperLV2*>(handle);
    const CLV2PortLayout& layout = wrapper.ports();
    EXPECT_EQ(layout.count(), ports.size());
    std::vector<std::vector<float>> audio(layout.control(0), std::vector<float>(kPollBlock));
    for (std::uint32_t index = 0; index < layout.count() && index < ports.size(); ++index) {
      void* data = index < layout.control(0) ? audio[index].data() : &ports[index];
      CAudioWrapperLV2::connectPort(handle, index, data);
    }
    CAudioWrapperLV2::activate(handle);
    CAudioWrapperLV2::run(handle, kPollBlock);
    const std::int32_t latency = wrapper.latency();
    CAudioWrapperLV2::destroy(handle);
    return latency;
  }

  // Runs blocks until `settled` holds, false when the deadline passes first.
  static bool runUntil(CLilvInstance& instance, const std::function<bool()>& settled) {
    const auto deadline = std::chrono::steady_clock::now() + kHandOverDeadline;
    while (true) {
      instance.run(kPollBlock);
      if (settled()) return true;
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(kPollPause);
    }
  }

  std::filesystem::path moduleData = uniqueTempPath("qln-lv2-host");
  UridMap urids;
  CLilvHost host;
};

// ---- Rendering under a control sweep ----

// Integer controls step through every value; the others through this many
// equal steps from minimum to maximum.
constexpr std::uint32_t kContinuousSteps = 4;
// Each control changes every this many blocks, each at its own phase, so
// some change in every block.
constexpr std::uint32_t kChangeEvery = 3;
constexpr std::uint32_t kSweepBlocks = 48;
// Lengths around the engine's sub-block, then random ones.
constexpr std::uint32_t kSubBlock = CAudioWrapper::kMaxSubBlock;
constexpr std::uint32_t kEdgeBlocks[] = {
    1, 17, 64, 333, kSubBlock - 1, kSubBlock, kSubBlock + 1, 4096, kMaxBlock};
// Every this many blocks is silent, so the tails decay towards the
// subnormal range.
constexpr std::uint32_t kSilentEvery = 5;
// Below this the output is no more than what leaks from silence.
constexpr float kAudiblePeak = 0.01f;
// The oversampling port's values for 1X, 2X and 8X.
constexpr float kOversamplingChoices[] = {1.0f, 2.0f, 4.0f};

float sweepValue(const CLilvControl& control, std::uint32_t change) {
  if (control.integer) {
    const auto values = static_cast<std::uint32_t>(std::lround(control.maximum - control.minimum));
    return control.minimum + static_cast<float>(change % (values + 1));
  }
  const std::uint32_t step = change % (kContinuousSteps + 1);
  return control.minimum +
         (control.maximum - control.minimum) * static_cast<float>(step) / kContinuousSteps;
}

// Two partials at half and quarter scale, channels a little apart in phase.
void fillSignal(CLilvInstance& instance, std::uint32_t frames, double rate, std::int64_t& position,
                bool silent) {
  constexpr double kLow = 220.0;
  constexpr double kHigh = 3000.0;
  constexpr double kChannelPhase = 0.3;
  for (std::size_t channel = 0; channel < instance.inputs.size(); ++channel) {
    const double phase = kChannelPhase * static_cast<double>(channel);
    for (std::uint32_t i = 0; i < frames; ++i) {
      const double t = static_cast<double>(position + i) / rate;
      const double sample = 0.5 * std::sin(2.0 * std::numbers::pi * kLow * t + phase) +
                            0.25 * std::sin(2.0 * std::numbers::pi * kHigh * t);
      instance.inputs[channel][i] = silent ? 0.0f : static_cast<float>(sample);
    }
  }
  position += frames;
}

struct COutputStats {
  std::size_t irregular = 0;
  std::uint32_t firstIrregularBlock = 0;
  float peak = 0.0f;
};

// Outputs start as NaN before each block, so a sample the plug-in does not
// write counts as irregular too.
void inspect(const CLilvInstance& instance, std::uint32_t frames, std::uint32_t block,
             COutputStats& stats) {
  for (const std::vector<float>& channel : instance.outputs) {
    for (std::uint32_t i = 0; i < frames; ++i) {
      const float sample = channel[i];
      if (std::isfinite(sample) && std::fpclassify(sample) != FP_SUBNORMAL) {
        stats.peak = std::max(stats.peak, std::abs(sample));
        continue;
      }
      if (stats.irregular++ == 0) stats.firstIrregularBlock = block;
    }
  }
}

COutputStats renderSweep(CLilvInstance& instance, double rate) {
  std::mt19937 random(static_cast<std::uint32_t>(rate));
  std::uniform_int_distribution<std::uint32_t> randomLength(1, kMaxBlock);
  std::vector<std::uint32_t> changes(instance.controls.size(), 0);
  COutputStats stats;
  std::int64_t position = 0;
  for (std::uint32_t block = 0; block < kSweepBlocks; ++block) {
    for (std::size_t index = 0; index < instance.controls.size(); ++index) {
      if ((block + index) % kChangeEvery != 0) continue;
      const CLilvControl& control = instance.controls[index];
      instance.control(control.symbol) = sweepValue(control, changes[index]++);
    }
    const std::uint32_t frames =
        block < std::size(kEdgeBlocks) ? kEdgeBlocks[block] : randomLength(random);
    fillSignal(instance, frames, rate, position, block % kSilentEvery == kSilentEvery - 1);
    for (std::vector<float>& channel : instance.outputs) {
      std::fill(channel.begin(), channel.end(), std::numeric_limits<float>::quiet_NaN());
    }
    instance.run(frames);
    inspect(instance, frames, block, stats);
  }
  return stats;
}

// Each plug-in of the bundle at two rates: blocks of every length under a
// sweep of all controls give regular samples, and the latency port settles
// at what the binding in this process reports for the same settings.
TEST_F(EmberlineLV2HostTest, RendersUnderAControlSweepAndReportsTheBindingsLatency) {
  for (const emberline::CLV2Variant& variant : emberline::kLV2Variants) {
    ASSERT_NE(host.plugin(variant.uri), nullptr) << variant.uri;
    EXPECT_TRUE(lilv_plugin_verify(host.plugin(variant.uri))) << variant.uri;
    for (const double rate : {44100.0, 96000.0}) {
      SCOPED_TRACE(std::string(variant.uri) + " at " + std::to_string(rate));
      const std::unique_ptr<CLilvInstance> instance = instantiate(variant.uri, rate);
      ASSERT_TRUE(instance);
      EXPECT_EQ(instance->inputs.size(), static_cast<std::size_t>(variant.channels));
      EXPECT_EQ(instance->outputs.size(), static_cast<std::size_t>(variant.channels));
      instance->activate();

      const COutputStats stats = renderSweep(*instance, rate);
      EXPECT_EQ(stats.irregular, 0u) << "first in block " << stats.firstIrregularBlock;
      EXPECT_GT(stats.peak, kAudiblePeak);

      std::vector<std::int32_t> latencies;
      for (const float oversampling : kOversamplingChoices) {
        instance->setDefaults();
        instance->control("Oversmp") = oversampling;
        const std::int32_t expected =
            inProcessLatency(variant.channels, rate, instance->portValues());
        const bool settled = runUntil(
            *instance, [&] { return instance->latency() == static_cast<float>(expected); });
        EXPECT_TRUE(settled) << "latency port " << instance->latency() << ", in process "
                             << expected << ", oversampling port " << oversampling;
        latencies.push_back(expected);
      }
      EXPECT_NE(latencies.front(), latencies.back()) << "1X and 8X report the same latency";
    }
  }
}

// ---- State ----

constexpr double kStateRate = 48000.0;

// Port values away from the defaults, with the text the module shows for
// each after the program is restored there.
struct CEdit {
  const char* symbol;
  float value;
  const char* shown;
};
constexpr CEdit kEdits[] = {{"Oversmp", 4.0f, "8X"},   {"Model", 3.0f, "12AX7"},
                            {"Mode", 1.0f, "Lvl.dep"}, {"VParam", -3.0f, "-3.0"},
                            {"EQLo", -4.5f, "-4.5"},   {"OutGain", -3.0f, "-3.0"}};

void applyEdits(CLilvInstance& instance) {
  for (const CEdit& edit : kEdits) instance.control(edit.symbol) = edit.value;
}

using CStatePtr = std::unique_ptr<LilvState, decltype(&lilv_state_free)>;

// A host saves an instance whose controls changed while it ran and restores
// the state into a new instance: the program arrives byte for byte, and the
// same bytes are the program of the module of the other binding.
TEST_F(EmberlineLV2HostTest, StateCarriesTheProgramToAnotherInstanceAndTheModule) {
  CModuleHost moduleHost;
  ASSERT_EQ(moduleHost.start(), "");
  for (const emberline::CLV2Variant& variant : emberline::kLV2Variants) {
    SCOPED_TRACE(variant.uri);
    const std::unique_ptr<CLilvInstance> source = instantiate(variant.uri, kStateRate);
    const std::unique_ptr<CLilvInstance> reference = instantiate(variant.uri, kStateRate);
    const std::unique_ptr<CLilvInstance> target = instantiate(variant.uri, kStateRate);
    ASSERT_TRUE(source && reference && target);

    // Controls a host sets before activating apply at once: the program
    // the running instance must reach.
    applyEdits(*reference);
    reference->activate();
    const std::vector<std::uint8_t> edited = reference->chunk(urids);
    const std::vector<std::uint8_t> untouched = target->chunk(urids);
    ASSERT_NE(edited, untouched);

    source->activate();
    source->run(kPollBlock);
    applyEdits(*source);
    ASSERT_TRUE(runUntil(*source, [&] { return source->chunk(urids) == edited; }))
        << "the control changes never reached the program";

    const CStatePtr state(lilv_state_new_from_instance(
                              source->description, source->instance, urids.mapper(), nullptr,
                              nullptr, nullptr, nullptr, &CLilvInstance::portValue, source.get(),
                              LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, urids.list()),
                          &lilv_state_free);
    ASSERT_TRUE(state);
    EXPECT_EQ(lilv_state_get_num_properties(state.get()), 1u);
    const std::vector<std::uint8_t> saved = source->chunk(urids);

    lilv_state_restore(state.get(), target->instance, &CLilvInstance::setPortValue, target.get(), 0,
                       urids.list());
    EXPECT_EQ(target->chunk(urids), saved);
    // The restored ports agree with the restored program.
    target->activate();
    EXPECT_EQ(target->chunk(urids), saved);

    CModuleInstance module(moduleHost.effect());
    ASSERT_EQ(module.initialize(), "");
    CHostChunk chunk;
    chunk.assign(CModuleInstance::kChunkId, module.saveChunk().record().version, saved);
    EXPECT_FALSE(module.isActive(chunk));
    ASSERT_EQ(module.instance->setChunk(CModuleInstance::kChunkId, chunk.record()), kResultNoError);
    EXPECT_TRUE(module.isActive(chunk));
    for (const CEdit& edit : kEdits) EXPECT_EQ(module.text(edit.symbol), edit.shown) << edit.symbol;
  }
}

// A program property that is not a chunk, or does not read as one, is
// refused and leaves the program as it was.
TEST_F(EmberlineLV2HostTest, BadStatePropertyIsRefusedAndChangesNothing) {
  const char* const uri = emberline::kLV2Variants[1].uri;
  const std::unique_ptr<CLilvInstance> pristine = instantiate(uri, kStateRate);
  const std::unique_ptr<CLilvInstance> instance = instantiate(uri, kStateRate);
  ASSERT_TRUE(pristine && instance);
  const std::vector<std::uint8_t> other = pristine->chunk(urids);
  applyEdits(*instance);
  instance->activate();
  const std::vector<std::uint8_t> current = instance->chunk(urids);
  ASSERT_NE(current, other);

  // Past the block's head (tag, length, check of the length) and the
  // compressed stream's own header: the deflated program itself.
  constexpr std::size_t kBlockHeadBytes = 12;
  constexpr std::size_t kStreamHeaderBytes = 2;
  constexpr std::size_t kBodyStart = kBlockHeadBytes + kStreamHeaderBytes;
  ASSERT_GT(other.size(), kBodyStart);
  std::vector<std::uint8_t> corrupted = other;
  constexpr std::uint8_t kAllBits = 0xFF;
  for (std::size_t at = kBodyStart; at < corrupted.size(); ++at) corrupted[at] ^= kAllBits;
  const std::vector<std::uint8_t> truncated(other.begin(), other.begin() + other.size() / 2);
  std::vector<std::uint8_t> noise(other.size());
  std::mt19937 random(1);
  std::generate(noise.begin(), noise.end(), [&] { return static_cast<std::uint8_t>(random()); });

  const std::vector<std::uint8_t> nothing;
  const LV2_URID chunkType = urids.id(LV2_ATOM__Chunk);
  struct {
    const char* what;
    const std::vector<std::uint8_t>& bytes;
    LV2_URID type;
  } const kCases[] = {
      {"a program as a string", other, urids.id(LV2_ATOM__String)},
      {"a corrupted program", corrupted, chunkType},
      {"half a program", truncated, chunkType},
      {"noise", noise, chunkType},
      {"nothing", nothing, chunkType},
  };
  for (const auto& c : kCases) {
    EXPECT_NE(instance->restoreChunk(urids, c.bytes, c.type), LV2_STATE_SUCCESS) << c.what;
    EXPECT_EQ(instance->chunk(urids), current) << c.what;
  }
  // The same route takes a good program.
  EXPECT_EQ(instance->restoreChunk(urids, other, chunkType), LV2_STATE_SUCCESS);
  EXPECT_EQ(instance->chunk(urids), other);
}

// Stored values no parameter allows, in an otherwise good program, are
// refused and leave the program as it was.
TEST_F(EmberlineLV2HostTest, HostileStoredValueIsRefusedAndChangesNothing) {
  const std::unique_ptr<CLilvInstance> instance =
      instantiate(emberline::kLV2Variants[1].uri, kStateRate);
  ASSERT_TRUE(instance);
  applyEdits(*instance);
  instance->activate();
  const std::vector<std::uint8_t> current = instance->chunk(urids);
  const LV2_URID chunkType = urids.id(LV2_ATOM__Chunk);
  std::int64_t position = 0;
  for (const test::CHostileStoredValue& c : test::kHostileStateValues) {
    SCOPED_TRACE(std::string(c.key) + " = " + std::to_string(c.value));
    const std::vector<std::uint8_t> patched = patchedProgramChunk(current, c.key, c.index, c.value);
    ASSERT_FALSE(patched.empty());
    EXPECT_EQ(instance->restoreChunk(urids, patched, chunkType), LV2_STATE_ERR_UNKNOWN);
    EXPECT_EQ(instance->chunk(urids), current);
    fillSignal(*instance, kPollBlock, kStateRate, position, false);
    instance->run(kPollBlock);
    for (const std::vector<float>& channel : instance->outputs) {
      for (std::uint32_t i = 0; i < kPollBlock; ++i) ASSERT_TRUE(std::isfinite(channel[i]));
    }
  }
}

// A non-finite input sample enters as silence: the output is bit for bit
// that of the same input with a zero there, on every channel.
TEST_F(EmberlineLV2HostTest, NonFiniteInputSampleActsAsSilence) {
  constexpr std::uint32_t kBlock = 256;
  constexpr std::uint32_t kBlocks = 40;
  constexpr std::uint32_t kReplacedBlock = 2;
  constexpr std::uint32_t kReplacedAt = 77;
  const char* const uri = emberline::kLV2Variants[1].uri;
  for (const float poison :
       {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
        -std::numeric_limits<float>::infinity()}) {
    SCOPED_TRACE(poison);
    const std::unique_ptr<CLilvInstance> silenced = instantiate(uri, kStateRate);
    const std::unique_ptr<CLilvInstance> poisoned = instantiate(uri, kStateRate);
    ASSERT_TRUE(silenced && poisoned);
    silenced->activate();
    poisoned->activate();
    std::int64_t silencedAt = 0;
    std::int64_t poisonedAt = 0;
    for (std::uint32_t block = 0; block < kBlocks; ++block) {
      fillSignal(*silenced, kBlock, kStateRate, silencedAt, false);
      fillSignal(*poisoned, kBlock, kStateRate, poisonedAt, false);
      if (block == kReplacedBlock) {
        silenced->inputs[0][kReplacedAt] = 0.0f;
        poisoned->inputs[0][kReplacedAt] = poison;
      }
      silenced->run(kBlock);
      poisoned->run(kBlock);
      for (std::size_t channel = 0; channel < poisoned->outputs.size(); ++channel) {
        ASSERT_EQ(std::memcmp(poisoned->outputs[channel].data(), silenced->outputs[channel].data(),
                              kBlock * sizeof(float)),
                  0)
            << "block " << block << ", channel " << channel;
        for (std::uint32_t i = 0; i < kBlock; ++i) {
          ASSERT_TRUE(std::isfinite(poisoned->outputs[channel][i]));
        }
      }
    }
  }
}

}  // namespace
}  // namespace qln::test
