#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "Audio/CAudioParamGuard.h"
#include "Audio/CAudioParamUndo.h"
#include "support/ParamFixture.h"

namespace qln::test {
namespace {

// Writes the sum of two sources into a destination, reading the source that
// did not change without its lock, as a two-source filter does.
class CSum : public CAudioParam::CDeriveHook {
 public:
  CSum(CAudioParam& first, CAudioParam& second, CAudioParam& target)
      : a(first), b(second), destination(target) {}
  CErrorPtr deriveFromSource(CAudioParam&, const CAudioParamChange& change,
                             CAudioParamGuard& guard) override {
    const std::int32_t element = change.firstElement;
    const double sum = a.value(change.group, element) + b.value(change.group, element);
    QLN_TRY(destination.setValue(change.group, element, sum, nullptr, &guard));
    return nullptr;
  }

 private:
  CAudioParam& a;
  CAudioParam& b;
  CAudioParam& destination;
};

class CCount : public CAudioParamCollector::CNotificationListener {
 public:
  void onParamNotification(const CAudioParamNotification&) override {
    heard.fetch_add(1, std::memory_order_relaxed);
  }
  std::atomic<int> heard{0};
};

class CAudioParamConcurrencyTest : public ParamFixture {};

// Host automation on one thread, editor steps with undo and redo on another,
// and lock-free reads standing in for the audio thread, all on parameters
// linked by filters in both directions of the lock order.
TEST_F(CAudioParamConcurrencyTest, SettersUndoRedoAndReadsRunTogether) {
  constexpr int kRounds = 400;
  constexpr double kMax = 10.0;
  const CAttrs range = with(floatParamAttrs(), {{CAudioParamDef::kAttrMaxValues, "100"}});
  CAudioParam& a = param("a", floatParamAttrs());
  CAudioParam& b = param("b", floatParamAttrs());
  CAudioParam& sum = param("sum", range);
  CSum fromA(a, b, sum);
  CSum fromB(a, b, sum);
  a.addDeriveHook(fromA);
  b.addDeriveHook(fromB);
  CCount count;
  collector->addListener(count);
  CAudioParamUndo history(collector);

  std::atomic<bool> done{false};
  std::thread host([&] {
    for (int i = 0; i < kRounds; ++i) {
      EXPECT_FALSE(a.setValue(i % 2, i % 3, std::fmod(i * 0.37, kMax), nullptr));
    }
  });
  std::thread editor([&] {
    for (int i = 0; i < kRounds; ++i) {
      std::unique_ptr<CAudioParamUndoStep> step = history.beginStep("Edit", true, i % 3);
      {
        CAudioParamGuard guard(collector);
        guard.setUndoStep(step.get());
        EXPECT_FALSE(b.setValue(0, i % 2, std::fmod(i * 0.11, kMax), nullptr, &guard));
        EXPECT_FALSE(a.setValue(1, 0, 1.0, nullptr, &guard));
      }
      history.submitStep(std::move(step));
      if (i % 4 == 1) {
        EXPECT_FALSE(history.undo());
      } else if (i % 8 == 3) {
        EXPECT_FALSE(history.redo());
      }
    }
  });
  std::thread audio([&] {
    while (!done.load(std::memory_order_acquire)) {
      for (std::int32_t element = 0; element < 3; ++element) {
        const double value = sum.value(0, element) + a.value(1, element) + b.value(0, element);
        EXPECT_TRUE(value >= 0.0 && value <= 4 * kMax);
      }
    }
  });
  host.join();
  editor.join();
  done.store(true, std::memory_order_release);
  audio.join();

  EXPECT_EQ(collector->activeChanges(), 0);
  EXPECT_GT(count.heard.load(), kRounds);
  a.removeDeriveHook(fromA);
  b.removeDeriveHook(fromB);
  collector->removeListener(count);
}

}  // namespace
}  // namespace qln::test
