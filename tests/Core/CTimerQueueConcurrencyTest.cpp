/*
 * Checks CTimerQueue with its real worker thread, then CTimerQueued on top of it. createTimer
 * takes a due time, a period, a callback and an id to fill, and returns 0 or an error code. The
 * tests check that a timer fires repeatedly, that deleteTimer waits out a running callback and
 * stops the timer for good, and that a callback can delete its own timer. They also check that
 * shutdown refuses new timers until start is called. The last test follows a tick from the queue's
 * thread through the system event queue to a listener on the pumping thread.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <system_error>
#include <thread>

#include "Core/CDataNode.h"
#include "Core/CSystem.h"
#include "Core/CTimerQueue.h"
#include "Core/CTimerQueued.h"
#include "ObjectFixture.h"
#include "ThreadSignal.h"

namespace qln::test {
namespace {

using test::ThreadSignal;

// A due time of 0: the first call comes as soon as the queue can make it.
constexpr std::uint32_t kNow = 0;
// The smallest nonzero period the tests ask for.
constexpr std::uint32_t kFastest = 1;

// Keeps the queue's thread busy with a timer of its own until it has fired
// `times` more times, long enough for a wrongly kept timer to fire too.
void letTheQueueRun(CTimerQueue& queue, int times) {
  ThreadSignal fired;
  CPeriodicTimerSource::CTimerId id = 0;
  ASSERT_EQ(queue.createTimer(
                kNow, kFastest, [&fired] { fired.raise(); }, id),
            0);
  EXPECT_TRUE(fired.waitFor(times));
  // Deleted before returning, because `fired` lives in this stack frame.
  queue.deleteTimer(id);
}

TEST(CTimerQueueConcurrencyTest, PeriodicTimerFiresAgainAndAgain) {
  CTimerQueue queue;
  ThreadSignal fired;
  CPeriodicTimerSource::CTimerId id = 0;
  ASSERT_EQ(queue.createTimer(
                kNow, kFastest, [&fired] { fired.raise(); }, id),
            0);
  // Three calls from one timer show it is periodic, not one-shot.
  EXPECT_TRUE(fired.waitFor(3));
  queue.deleteTimer(id);
}

TEST(CTimerQueueConcurrencyTest, DeleteWaitsForTheRunningCallbackAndTheTimerNeverFiresAgain) {
  struct CState {
    ThreadSignal entered;
    ThreadSignal deleting;
    int calls = 0;
    bool finished = false;
  };
  CTimerQueue queue;
  // The state lives on the heap and the callback holds only a raw pointer. Freeing it after
  // deleteTimer turns any later call into a use of freed memory.
  auto state = std::make_unique<CState>();
  CPeriodicTimerSource::CTimerId id = 0;
  ASSERT_EQ(queue.createTimer(
                kNow, kFastest,
                [raw = state.get()] {
                  ++raw->calls;
                  raw->entered.raise();
                  // Holds the callback until the test is about to delete the timer.
                  raw->deleting.waitFor(1);
                  // Long enough for the deleter to be inside deleteTimer.
                  std::this_thread::sleep_for(std::chrono::milliseconds(20));
                  raw->finished = true;
                },
                id),
            0);
  ASSERT_TRUE(state->entered.waitFor(1));
  state->deleting.raise();
  // Must not return while the callback is still sleeping, so finished is already true.
  queue.deleteTimer(id);
  EXPECT_TRUE(state->finished);
  // The timer never called back a second time.
  EXPECT_EQ(state->calls, 1);
  // A callback that still ran would touch freed memory.
  state.reset();
  // The queue's thread keeps running another timer for three more calls, long enough for a wrongly
  // kept timer to fire on freed state.
  letTheQueueRun(queue, 3);
}

TEST(CTimerQueueConcurrencyTest, CallbackMayDeleteItsOwnTimer) {
  CTimerQueue queue;
  ThreadSignal fired;
  CPeriodicTimerSource::CTimerId id = 0;
  ASSERT_EQ(queue.createTimer(
                kNow, kFastest,
                [&] {
                  fired.raise();
                  // Deleting from inside the callback runs on the queue's own thread and must not
                  // wait for itself.
                  queue.deleteTimer(id);
                },
                id),
            0);
  ASSERT_TRUE(fired.waitFor(1));
  letTheQueueRun(queue, 3);
  // The deleted timer called back once, while the other timer fired three times.
  EXPECT_EQ(fired.value(), 1);
}

TEST(CTimerQueueConcurrencyTest, ShutdownEndsTimersAndRefusesNewOnesUntilStarted) {
  CTimerQueue queue;
  ThreadSignal fired;
  CPeriodicTimerSource::CTimerId id = 0;
  ASSERT_EQ(queue.createTimer(
                kNow, kFastest, [&fired] { fired.raise(); }, id),
            0);
  ASSERT_TRUE(fired.waitFor(1));
  // Shutdown also ends the running timer.
  queue.shutdown();
  EXPECT_FALSE(queue.isAvailable());
  // A refused timer returns the operation_canceled error code.
  EXPECT_EQ(queue.createTimer(
                kNow, kFastest, [] {}, id),
            static_cast<int>(std::errc::operation_canceled));

  // start returns 0 and makes the queue take timers again.
  ASSERT_EQ(queue.start(), 0);
  EXPECT_TRUE(queue.isAvailable());
  letTheQueueRun(queue, 1);
}

// The whole road: queue thread -> system event queue -> tick listeners on
// the thread that pumps, with the tick lock shared between the two.
class CTimerQueuedConcurrencyTest : public test::ObjectFixture {
 protected:
  CTimerQueuedConcurrencyTest() {
    // The CTimerQueued tag must be registered so build can create timers from data.
    EXPECT_FALSE(registry.registerCreators(CTimerQueued::creators()));
    // The real queue replaces the high-precision source; the one it displaced is kept for the
    // destructor.
    previousQueue = CTimerQueued::setHighPrecisionSource(&queue);
    CSystem::open();
  }
  ~CTimerQueuedConcurrencyTest() override {
    // root belongs to the base fixture and would otherwise be destroyed after `queue`. Releasing
    // it first lets each timer delete its source timer while the queue still exists.
    root.reset();
    CTimerQueued::setHighPrecisionSource(previousQueue);
  }

  CTimerQueue queue;
  CPeriodicTimerSource* previousQueue = nullptr;
};

TEST_F(CTimerQueuedConcurrencyTest, TicksReachListenersOnThePumpingThread) {
  CDataNode node(CTimerQueued::kTag, "timer");
  // 1000 fps is the highest rate the timer allows, one tick per millisecond on the high-precision
  // source.
  node.attr(CTimerQueued::kAttrFps, "1000").attr(CTimerQueued::kAttrIsHighPrecision, "true");
  auto& timer = dynamic_cast<CTimerQueued&>(build(*root, node));
  test::CProbe& listener = probe(&build(*root, CDataNode(test::CProbe::kTag, "listener")));
  // A nonzero id means the tick-to-ping link was made.
  ASSERT_NE(
      CObject::listenObject(timer, CTimerQueued::kEventTick, listener, test::CProbe::kEventPing),
      0u);
  // The timer starts at initialise, after the listener is in place.
  ASSERT_FALSE(timer.initialize());

  constexpr std::size_t kTicks = 3;
  const auto deadline = std::chrono::steady_clock::now() + ThreadSignal::kGenerous;
  // Pumps on this thread until three ticks have arrived or the deadline passes.
  while (listener.pings.size() < kTicks && std::chrono::steady_clock::now() < deadline) {
    CSystem::waitForEvents(std::chrono::milliseconds(100));
    CSystem::dispatchPending();
  }
  EXPECT_GE(listener.pings.size(), kTicks);

  // Destroyed with a tick possibly in flight: nothing may reach it afterwards.
  ASSERT_FALSE(root->releaseChild(timer));
  // A pump after the release must deliver nothing to the destroyed timer or its listener.
  CSystem::dispatchPending();
}

}  // namespace
}  // namespace qln::test
