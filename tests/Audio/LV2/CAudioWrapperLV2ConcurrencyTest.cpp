// An LV2 host's threads on one instance at once: the audio thread runs
// blocks with moving controls and free-wheeling, the instance's hand-over
// thread applies them, and the host's main thread saves and restores state.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "Audio/LV2/CAudioWrapperLV2.h"
#include "support/EmberlineAppFixture.h"
#include "support/UridMap.h"

namespace qln::test {
namespace {

// Holds one saved property as a byte copy plus its type URID; each store replaces the bytes, so
// only the last property stored is kept.
struct CSavedState {
  std::vector<std::uint8_t> bytes;
  std::uint32_t type = 0;
};

// Store callback for the state interface: it ignores the key and flags and keeps whatever the
// instance hands over under `handle`, then reports success.
LV2_State_Status storeProperty(LV2_State_Handle handle, std::uint32_t, const void* value,
                               std::size_t size, std::uint32_t type, std::uint32_t) {
  auto& saved = *static_cast<CSavedState*>(handle);
  const auto* bytes = static_cast<const std::uint8_t*>(value);
  saved.bytes.assign(bytes, bytes + size);
  saved.type = type;
  return LV2_STATE_SUCCESS;
}

// Retrieve callback: it answers every key with the bytes last stored. The pointer stays valid
// until the next save on this thread replaces the bytes.
const void* retrieveProperty(LV2_State_Handle handle, std::uint32_t, std::size_t* size,
                             std::uint32_t* type, std::uint32_t* flags) {
  const auto& saved = *static_cast<const CSavedState*>(handle);
  *size = saved.bytes.size();
  *type = saved.type;
  *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
  return saved.bytes.data();
}

// The app fixture provides `initError` and the application the wrapper is built on.
class CAudioWrapperLV2ConcurrencyTest : public EmberlineAppFixture {};

TEST_F(CAudioWrapperLV2ConcurrencyTest, RunHandOverAndStateTogether) {
  // The application must have initialised before an instance can be made.
  ASSERT_FALSE(initError) << initError->message();
  UridMap urids;
  constexpr std::int32_t kChannels = 2;
  constexpr std::uint32_t kBlock = 128;
  LV2_Handle handle = CAudioWrapperLV2::create(kChannels, 44100.0, urids.list());
  ASSERT_NE(handle, nullptr);
  auto& instance = *static_cast<CAudioWrapperLV2*>(handle);
  const CLV2PortLayout& ports = instance.ports();
  // Descriptions share their order with the control ports, so `described[index]` gives both the
  // default to seed port `index` and its range to sweep.
  const std::vector<CLV2ControlPort> described =
      CLV2PortLayout::describeControls(instance.extParams());
  // Sized once before connecting: the instance holds pointers into this vector, so it must not
  // reallocate afterwards.
  std::vector<float> controls(ports.controls());
  for (std::uint32_t index = 0; index < ports.controls(); ++index) {
    controls[index] = static_cast<float>(described[index].defaultValue);
    CAudioWrapperLV2::connectPort(handle, ports.control(index), &controls[index]);
  }
  // Ports 0 to 2*kChannels-1 are the audio ports, connected here by index. The check below reads
  // the upper half as outputs.
  std::vector<float> buffers[2 * kChannels];
  for (std::uint32_t channel = 0; channel < 2 * kChannels; ++channel) {
    buffers[channel].assign(kBlock, 0.25f);
    CAudioWrapperLV2::connectPort(handle, channel, buffers[channel].data());
  }
  float latency = 0.0f;
  float freewheel = 0.0f;
  CAudioWrapperLV2::connectPort(handle, ports.latency(), &latency);
  CAudioWrapperLV2::connectPort(handle, ports.freewheel(), &freewheel);
  CAudioWrapperLV2::activate(handle);

  // Fetched through the static extension query and handed to the host thread below.
  const auto* state = static_cast<const LV2_State_Interface*>(
      CAudioWrapperLV2::extensionData(LV2_STATE__interface));
  std::atomic<bool> done{false};
  // The main thread's role: save and restore back to back while run() proceeds. A failing ASSERT
  // only returns from this lambda.
  std::thread host([&] {
    CSavedState saved;
    // Acquire pairs with the release store once the rounds end.
    while (!done.load(std::memory_order_acquire)) {
      ASSERT_EQ(state->save(handle, &storeProperty, &saved, 0, nullptr), LV2_STATE_SUCCESS);
      ASSERT_EQ(state->restore(handle, &retrieveProperty, &saved, 0, nullptr), LV2_STATE_SUCCESS);
    }
  });
  constexpr int kRounds = 400;
  constexpr std::uint32_t kSwept[] = {1, 4, 6, 10};  // Oversmp, VParam, EmphLo, OutGain
  for (int round = 0; round < kRounds; ++round) {
    for (const std::uint32_t index : kSwept) {
      const CLV2ControlPort& port = described[index];
      // The fraction steps by 0.29 and wraps: round 3 gives 0.87 and round 4 gives 0.16. Each
      // swept control moves across its whole range.
      const double value =
          port.minimum + (port.maximum - port.minimum) * std::fmod(0.29 * round, 1.0);
      // Integer ports get whole numbers, as a host would send them.
      controls[index] = static_cast<float>(port.integer ? std::round(value) : value);
    }
    // Blocks 0-19 run live and 20-39 run free-wheeling, and so on, so the offline switch keeps
    // flipping during the state traffic.
    freewheel = round % 40 < 20 ? 0.0f : 1.0f;
    CAudioWrapperLV2::run(handle, kBlock);
  }
  // The host thread is stopped and joined before the outputs are checked and the instance is
  // destroyed.
  done.store(true, std::memory_order_release);
  host.join();
  // Only the output half of the buffers is checked.
  for (std::uint32_t channel = kChannels; channel < 2 * kChannels; ++channel) {
    for (const float sample : buffers[channel]) ASSERT_TRUE(std::isfinite(sample));
  }
  CAudioWrapperLV2::destroy(handle);
}

}  // namespace
}  // namespace qln::test
