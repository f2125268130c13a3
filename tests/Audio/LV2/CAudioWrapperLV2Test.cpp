#include "Audio/LV2/CAudioWrapperLV2.h"

#include <lv2/worker/worker.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "Audio/CAudioExtParam.h"
#include "support/AllocationCount.h"
#include "support/EmberlineAppFixture.h"
#include "support/UridMap.h"

namespace qln::test {
namespace {

constexpr double kRate = 48000.0;
constexpr std::uint32_t kBlock = 256;
// The external parameters' places, as the definitions list them.
constexpr std::uint32_t kOversmp = 1;
constexpr std::uint32_t kModel = 2;
constexpr std::uint32_t kEmphLo = 6;
constexpr std::uint32_t kEmphHi = 7;
constexpr std::uint32_t kOutGain = 10;
constexpr float kAuto = 0.0f;

// A stereo instance made as the module makes it, its ports connected to
// buffers here, not yet activated.
class CAudioWrapperLV2Test : public EmberlineAppFixture {
 protected:
  void SetUp() override {
    ASSERT_FALSE(initError) << initError->message();
    handle = CAudioWrapperLV2::create(kChannels, kRate, urids.list());
    ASSERT_NE(handle, nullptr);
    const CLV2PortLayout& ports = instance().ports();
    controls.assign(ports.controls(), 0.0f);
    for (std::uint32_t index = 0; index < ports.controls(); ++index) {
      controls[index] = static_cast<float>(descriptions()[index].defaultValue);
      CAudioWrapperLV2::connectPort(handle, ports.control(index), &controls[index]);
    }
    for (std::uint32_t channel = 0; channel < kChannels; ++channel) {
      in[channel].assign(kBlock, 0.0f);
      out[channel].assign(kBlock, 0.0f);
      CAudioWrapperLV2::connectPort(handle, ports.audioIn(channel), in[channel].data());
      CAudioWrapperLV2::connectPort(handle, ports.audioOut(channel), out[channel].data());
    }
    CAudioWrapperLV2::connectPort(handle, ports.latency(), &latency);
    CAudioWrapperLV2::connectPort(handle, ports.freewheel(), &freewheel);
  }
  void TearDown() override {
    if (handle != nullptr) CAudioWrapperLV2::destroy(handle);
  }

  CAudioWrapperLV2& instance() { return *static_cast<CAudioWrapperLV2*>(handle); }
  const std::vector<CLV2ControlPort>& descriptions() {
    if (described.empty()) described = CLV2PortLayout::describeControls(instance().extParams());
    return described;
  }
  // The plain value the engine holds for external parameter `index`.
  double held(std::uint32_t index) {
    const CAudioExtParam& param = *instance().extParams()[index];
    return param.normalizedToPlain(param.currentNormalized());
  }
  // Runs blocks until `done` holds or two seconds passed.
  bool runUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      CAudioWrapperLV2::run(handle, kBlock);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  static constexpr std::int32_t kChannels = 2;
  UridMap urids;
  LV2_Handle handle = nullptr;
  std::vector<float> controls;
  std::vector<float> in[kChannels];
  std::vector<float> out[kChannels];
  float latency = -1.0f;
  float freewheel = 0.0f;
  std::vector<CLV2ControlPort> described;
};

// Two external parameters show the two emphasis elements: each port keeps
// a name of its own; the ports carry the definitions' display ranges.
TEST_F(CAudioWrapperLV2Test, ControlPortsDescribeTheExternalParameters) {
  const std::vector<CLV2ControlPort>& ports = descriptions();
  ASSERT_EQ(ports.size(), 11u);
  EXPECT_EQ(ports[kEmphLo].name, "Emphasis (EmphLo)");
  EXPECT_EQ(ports[kEmphHi].name, "Emphasis (EmphHi)");
  EXPECT_EQ(ports[kOutGain].name, "Output gain");
  EXPECT_NEAR(ports[kOutGain].minimum, -12.0, 1e-9);
  EXPECT_NEAR(ports[kOutGain].maximum, 12.0, 1e-9);
  EXPECT_EQ(ports[kOutGain].unit, "dB");
  EXPECT_FALSE(ports[kOutGain].integer);
  const CLV2ControlPort& model = ports[kModel];
  EXPECT_TRUE(model.integer);
  EXPECT_FALSE(model.toggled);
  ASSERT_EQ(model.scalePoints.size(), 13u);
  EXPECT_EQ(model.scalePoints[3].label, "12AX7");
  EXPECT_EQ(model.scalePoints[3].value, 3.0);
  EXPECT_TRUE(ports[0].toggled);
  // The instance starts on its first program: the defaults are its values.
  for (std::uint32_t index = 0; index < ports.size(); ++index) {
    EXPECT_NEAR(ports[index].defaultValue, held(index), 1e-6) << ports[index].symbol;
  }
}

// A host that sets the controls, activates and renders at once gets the
// controls from the first sample; changes while running arrive through the
// hand-over, the newest value of a control winning.
TEST_F(CAudioWrapperLV2Test, ControlsReachTheParameters) {
  controls[kOutGain] = -7.5f;
  controls[kModel] = 3.0f;
  CAudioWrapperLV2::activate(handle);
  EXPECT_NEAR(held(kOutGain), -7.5, 1e-5);
  EXPECT_EQ(instance().extParams()[kModel]->normalizedToText(
                instance().extParams()[kModel]->currentNormalized()),
            "12AX7");

  controls[kOutGain] = 3.0f;
  CAudioWrapperLV2::run(handle, kBlock);
  controls[kOutGain] = 4.5f;
  EXPECT_TRUE(runUntil([&] { return std::abs(held(kOutGain) - 4.5) < 1e-5; }));
}

// An offline host that offers the worker and runs the work at once (as it
// may when rendering) gets a changed control in the block that carried it.
TEST_F(CAudioWrapperLV2Test, WorkerRunAtOnceAppliesControlsInTheirBlock) {
  struct CImmediateWorker {
    LV2_Handle instance = nullptr;
    const LV2_Worker_Interface* work = nullptr;
    int scheduled = 0;
    static LV2_Worker_Status schedule(LV2_Worker_Schedule_Handle handle, std::uint32_t size,
                                      const void* data) {
      auto& self = *static_cast<CImmediateWorker*>(handle);
      ++self.scheduled;
      return self.work->work(self.instance, nullptr, nullptr, size, data);
    }
  } worker;
  LV2_Worker_Schedule schedule = {&worker, &CImmediateWorker::schedule};
  const LV2_Feature workerFeature = {LV2_WORKER__schedule, &schedule};
  const LV2_Feature* const features[] = {urids.list()[0], &workerFeature, nullptr};
  CAudioWrapperLV2::destroy(handle);
  handle = CAudioWrapperLV2::create(kChannels, kRate, features);
  ASSERT_NE(handle, nullptr);
  worker.instance = handle;
  worker.work = static_cast<const LV2_Worker_Interface*>(
      CAudioWrapperLV2::extensionData(LV2_WORKER__interface));
  ASSERT_NE(worker.work, nullptr);
  const CLV2PortLayout& ports = instance().ports();
  for (std::uint32_t index = 0; index < ports.controls(); ++index) {
    CAudioWrapperLV2::connectPort(handle, ports.control(index), &controls[index]);
  }
  CAudioWrapperLV2::activate(handle);
  controls[kOutGain] = -9.0f;
  CAudioWrapperLV2::run(handle, kBlock);
  EXPECT_EQ(worker.scheduled, 1);
  EXPECT_NEAR(held(kOutGain), -9.0, 1e-5);
  CAudioWrapperLV2::run(handle, kBlock);
  EXPECT_EQ(worker.scheduled, 1) << "an unchanged control schedules nothing";
}

// However many controls change in a block, the hand-over thread is woken
// once for it, and a block without a change does not wake it. The
// oversampling and bypass stay, so no latency change wakes it later.
TEST_F(CAudioWrapperLV2Test, ChangedControlsWakeTheHandOverOncePerBlock) {
  CAudioWrapperLV2::activate(handle);
  const CLV2ControlHandOver& handOver = instance().controlHandOver();
  constexpr int kSettlingBlocks = 4;
  for (int block = 0; block < kSettlingBlocks; ++block) CAudioWrapperLV2::run(handle, kBlock);
  const std::uint64_t before = handOver.wakeCount();
  CAudioWrapperLV2::run(handle, kBlock);
  EXPECT_EQ(handOver.wakeCount(), before) << "a block without a change";

  const std::vector<CLV2ControlPort>& ports = descriptions();
  for (std::uint32_t index = kModel; index <= kOutGain; ++index) {
    const CLV2ControlPort& port = ports[index];
    // A quarter of the way up, or the top where that is the default.
    double value = port.minimum + 0.25 * (port.maximum - port.minimum);
    if (port.integer) value = std::round(value);
    if (static_cast<float>(value) == controls[index]) value = port.maximum;
    controls[index] = static_cast<float>(value);
  }
  CAudioWrapperLV2::run(handle, kBlock);
  EXPECT_EQ(handOver.wakeCount(), before + 1);
  EXPECT_TRUE(runUntil([&] {
    for (std::uint32_t index = kModel; index <= kOutGain; ++index) {
      if (std::abs(held(index) - controls[index]) > 1e-4) return false;
    }
    return true;
  }));
}

// The free-wheeling port is the host's offline render: with "Auto" the
// oversampling follows it.
TEST_F(CAudioWrapperLV2Test, FreewheelingSwitchesOffline) {
  controls[kOversmp] = kAuto;
  freewheel = 1.0f;
  CAudioWrapperLV2::activate(handle);
  EXPECT_TRUE(instance().isOffline());
  const std::int32_t offlineMode = instance().oversamplingMode();
  freewheel = 0.0f;
  // The flag and the mode change one after the other on the hand-over thread.
  EXPECT_TRUE(runUntil(
      [&] { return !instance().isOffline() && instance().oversamplingMode() != offlineMode; }));
}

// run() allocates nothing, whatever the controls do, and the latency port
// follows the engine.
TEST_F(CAudioWrapperLV2Test, RunAllocatesNothingWhileControlsMove) {
  CAudioWrapperLV2::activate(handle);
  for (std::uint32_t n = 0; n < kBlock; ++n) in[0][n] = in[1][n] = 0.5f * std::sin(0.05f * n);
  constexpr int kRounds = 600;
  long allocations = 0;
  {
    const AllocationCount count;
    for (int round = 0; round < kRounds; ++round) {
      const std::vector<CLV2ControlPort>& ports = descriptions();
      for (std::size_t index = 0; index < ports.size(); ++index) {
        const double span = ports[index].maximum - ports[index].minimum;
        const double step = std::fmod(0.37 * round + 0.11 * index, 1.0);
        const double value = ports[index].minimum + span * step;
        controls[index] = static_cast<float>(ports[index].integer ? std::round(value) : value);
      }
      freewheel = round % 50 < 25 ? 0.0f : 1.0f;
      CAudioWrapperLV2::run(handle, 1 + static_cast<std::uint32_t>(round * 37) % kBlock);
      if (round % 20 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
    allocations = count.made();
  }
  EXPECT_EQ(allocations, 0);
  EXPECT_TRUE(runUntil([&] { return latency == static_cast<float>(instance().latency()); }));
  for (const std::vector<float>& channel : out) {
    for (const float sample : channel) ASSERT_TRUE(std::isfinite(sample));
  }
}

}  // namespace
// The host's rate is checked before anything is built for it: instantiate
// answers null.
TEST_F(CAudioWrapperLV2Test, RateOutsideTheSupportedRangeIsRefused) {
  for (const double rate : {100e6, 7999.0, 768001.0}) {
    log.clear();
    EXPECT_EQ(CAudioWrapperLV2::create(kChannels, rate, urids.list()), nullptr) << rate;
    EXPECT_EQ(log.count("@qlnstr_CAudioWrapper_setSampleRate_InvalidRate Sample rate"), 1u);
  }
}

}  // namespace qln::test
