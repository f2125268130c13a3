/*
 * Tests CLV2ControlHandOver over every external parameter of an initialised CTestWrapper. Posting
 * a control or the offline flag only marks it. applyPending then writes the marks into the engine
 * on the calling thread, with the last value posted for an index winning. After start(), each
 * wakeUp lets the hand-over's own thread apply them and is counted.
 */
#include "Audio/LV2/CLV2ControlHandOver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstddef>
#include <thread>

#include "Audio/CAudioExtParam.h"
#include "support/EmberlineAppFixture.h"
#include "support/TestWrapper.h"

namespace qln::test {
namespace {

// "Output gain" in the product's list of external parameters, -12..12 dB.
constexpr std::size_t kOutGain = 10;
// Upper bound for polling the hand-over thread's apply.
constexpr auto kDeadline = std::chrono::seconds(2);

// A hand-over over every external parameter of a product instance.
class CLV2ControlHandOverTest : public EmberlineAppFixture {
 protected:
  void SetUp() override {
    ASSERT_FALSE(initError) << initError->message();
    // init returns an error pointer, so false means it succeeded.
    ASSERT_FALSE(wrapper.init());
    // Sized by the count of external parameters, so an index equal to size() is one past the end.
    handOver = std::make_unique<CLV2ControlHandOver>(wrapper, wrapper.extParams().size());
  }
  // The hand-over, with any thread it started, goes in TearDown, ahead of the wrapper it writes
  // into.
  void TearDown() override { handOver.reset(); }

  // The plain value the engine holds for external parameter `index`.
  double held(std::size_t index) const {
    const CAudioExtParam& param = *wrapper.extParams()[index];
    return param.normalizedToPlain(param.currentNormalized());
  }

  CTestWrapper wrapper;
  std::unique_ptr<CLV2ControlHandOver> handOver;
};

TEST_F(CLV2ControlHandOverTest, MarksWaitForTheApplyAndTheNewestValueWins) {
  const double before = held(kOutGain);
  handOver->postControl(kOutGain, -6.0f);
  handOver->postControl(kOutGain, 4.5f);
  // An out-of-range index; the checks expect it to leave the other marks in effect.
  handOver->postControl(wrapper.extParams().size(), 1.0f);
  handOver->postOffline(true);
  // Compared exactly: nothing posted may reach the engine before the apply.
  EXPECT_EQ(held(kOutGain), before);
  EXPECT_FALSE(wrapper.isOffline());

  // Applies on this thread: -6 was overwritten by 4.5 before it was ever applied.
  handOver->applyPending();
  EXPECT_NEAR(held(kOutGain), 4.5, 1e-5);
  EXPECT_TRUE(wrapper.isOffline());
}

TEST_F(CLV2ControlHandOverTest, WakingTheThreadAppliesTheMarks) {
  handOver->start();
  handOver->postControl(kOutGain, -3.0f);
  handOver->wakeUp();
  // One wakeUp, one count.
  EXPECT_EQ(handOver->wakeCount(), 1u);
  const auto deadline = std::chrono::steady_clock::now() + kDeadline;
  // Polls until the thread has applied -3 or the deadline passes; the check after the loop reports
  // a miss.
  while (std::abs(held(kOutGain) + 3.0) > 1e-5 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_NEAR(held(kOutGain), -3.0, 1e-5);
}

}  // namespace
}  // namespace qln::test
