// The whole plug-in on the audio thread allocates nothing from the heap
// while another thread changes programs, switches the oversampling and the
// bypass (each switch primes and crossfades a standby lane), automates the
// host parameters and edits through the editor's interface.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

#include "Audio/CAudioExtParam.h"
#include "Audio/CAudioParam.h"
#include "support/AllocationCount.h"
#include "support/EditorDriver.h"
#include "support/EmberlineAppFixture.h"

namespace qln::test {
namespace {

using EmberlineWrapperRealtimeTest = EmberlineWrapperFixture;

TEST_F(EmberlineWrapperRealtimeTest, ProcessAllocatesNothingWhileEverythingElseChanges) {
  // Host block lengths in turn, beyond the engine's sub-block too.
  const std::int32_t kBlocks[] = {1, 64, 17, 512, 513, 4096, 256};
  constexpr int kRounds = 400;
  EditorDriver editor(wrapper, 5);
  std::atomic<bool> done{false};
  std::thread control([&] {
    std::mt19937 random(9);
    int turn = 0;
    while (!done.load(std::memory_order_acquire)) {
      switch (turn++ % 5) {
        case 0:
          editor.act();
          break;
        case 3:
          ASSERT_FALSE(
              wrapper.hostParam("bypass-enable")->setValue(0, 0, double(random() % 2), nullptr));
          break;
        case 1:
          ASSERT_FALSE(
              wrapper.hostParam("oversampling")->setValue(0, 0, double(1 + random() % 4), nullptr));
          break;
        case 2:
          ASSERT_FALSE(
              wrapper.masterRegistry().setProgram(static_cast<std::int32_t>(random() % 8)));
          break;
        default:
          for (CAudioExtParam* param : wrapper.extParams()) {
            if (param->extName() == "Bypass" || param->extName() == "Oversmp") continue;
            ASSERT_FALSE(param->setNormalized(std::uniform_real_distribution<double>()(random)));
          }
          break;
      }
      std::this_thread::yield();
    }
  });
  std::vector<float> in(4096), left(4096), right(4096);
  for (std::size_t n = 0; n < in.size(); ++n) in[n] = 0.5f * std::sin(0.02f * float(n));
  long allocations = 0;
  bool finite = true;
  {
    const AllocationCount count;
    for (int round = 0; round < kRounds; ++round) {
      const std::int32_t block = kBlocks[round % std::size(kBlocks)];
      const CAudioWrapper::CHostChannel ins[] = {{in.data()}, {in.data()}};
      const CAudioWrapper::CHostChannel outs[] = {{left.data()}, {right.data()}};
      wrapper.process(ins, outs, block);
      for (std::int32_t n = 0; n < block; ++n) finite = finite && std::isfinite(left[n]);
    }
    allocations = count.made();
  }
  done.store(true, std::memory_order_release);
  control.join();
  EXPECT_EQ(allocations, 0);
  EXPECT_TRUE(finite);
  EXPECT_GT(editor.updates, 0);
}

}  // namespace
}  // namespace qln::test
