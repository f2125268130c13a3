// In the spirit of a plug-in validator: blocks are processed while the host
// automates all eleven parameters from one thread, an editor changes
// parameters, picks presets and walks the undo history from another, and a
// third saves and restores the state.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

#include "Audio/CAudioExtParam.h"
#include "Core/CWriteSeqBuffer.h"
#include "support/EditorDriver.h"
#include "support/EmberlineAppFixture.h"

namespace qln::test {
namespace {

using EmberlineWrapperConcurrencyTest = EmberlineWrapperFixture;

TEST_F(EmberlineWrapperConcurrencyTest, HostEditorAndStateThreadsBesideTheAudioThread) {
  constexpr auto kDuration = std::chrono::milliseconds(1500);
  std::atomic<bool> done{false};
  std::atomic<long> blocks{0};
  std::thread audio([&] {
    std::vector<float> in(512), left(512), right(512);
    for (std::size_t n = 0; n < in.size(); ++n) in[n] = 0.5f * std::sin(0.03f * float(n));
    while (!done.load(std::memory_order_acquire)) {
      const CAudioWrapper::CHostChannel ins[] = {{in.data()}, {in.data()}};
      const CAudioWrapper::CHostChannel outs[] = {{left.data()}, {right.data()}};
      wrapper.process(ins, outs, 512);
      for (float sample : left) ASSERT_TRUE(std::isfinite(sample));
      blocks.fetch_add(1, std::memory_order_relaxed);
    }
  });
  std::thread host([&] {
    std::mt19937 random(1);
    while (!done.load(std::memory_order_acquire)) {
      for (CAudioExtParam* param : wrapper.extParams()) {
        ASSERT_FALSE(param->setNormalized(std::uniform_real_distribution<double>()(random)));
      }
    }
  });
  std::thread editorThread([&] {
    EditorDriver editor(wrapper, 2);
    while (!done.load(std::memory_order_acquire)) editor.act();
  });
  std::thread state([&] {
    while (!done.load(std::memory_order_acquire)) {
      CWriteSeqBuffer chunk;
      ASSERT_FALSE(wrapper.getState(chunk, true, false));
      std::vector<std::uint8_t> bytes;
      chunk.copyTo(bytes);
      ASSERT_FALSE(wrapper.setState(bytes.data(), bytes.size(), true, false));
    }
  });
  std::this_thread::sleep_for(kDuration);
  done.store(true, std::memory_order_release);
  for (std::thread* thread : {&audio, &host, &editorThread, &state}) thread->join();
  EXPECT_GT(blocks.load(), 0);
}

}  // namespace
}  // namespace qln::test
