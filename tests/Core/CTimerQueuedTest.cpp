/*
 * Checks CTimerQueued against fake timer sources and a fake counter, so no real time passes. The
 * fixture installs one fake as the high-precision source and one as the window source. A timer
 * created from its tag starts at init on the source its precision picks, and restarts, moves or
 * stops as its attributes change. Each source callback posts a tick event through the system
 * queue. The tick tests drive this by hand to check how ticks are dropped after a slow handler,
 * how an outstanding tick holds back callbacks for two seconds, and that ticks for a destroyed
 * timer are never delivered.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "Core/CDataNode.h"
#include "Core/CObject.h"
#include "Core/CSystem.h"
#include "Core/CTimerQueued.h"
#include "ObjectFixture.h"
#include "support/LogCapture.h"
#include "support/TimerFixture.h"

namespace qln::test {
namespace {

// Listens to a timer's ticks and stands for a handler that takes
// `handlerCounts` of the fake counter.
class CTickListener : public CObject {
 public:
  // The event the listener is linked to in place of a real handler.
  static constexpr const char* kEventOnTick = "on-tick";
  static constexpr const char* kMsgFailed = "@qlnstr_CTickListener_onTick_Failed Tick failed.";

  explicit CTickListener(test::CFakeCounter& clock) : counter(clock) {
    // The class declaration is built once, on first construction, and shared by all listeners.
    static const CClassDecl* decl = [] {
      auto* built = new CClassDecl();
      CObject::declare(*built);
      built->addEventMethod<&CTickListener::onTick>(kEventOnTick);
      return built;
    }();
    setClassDecl(*decl);
  }

  CErrorPtr onTick(CEventParams&, CObject*) {
    ++ticks;
    // Moves the fake counter forward as if the handler had taken handlerCounts counts to run.
    counter.now += handlerCounts;
    // A failing handler still counts its tick and still spends its time.
    if (fail) return QLN_ERROR(kMsgFailed);
    return nullptr;
  }

  // The same counter the timer reads in the tick tests.
  test::CFakeCounter& counter;
  std::uint64_t handlerCounts = 0;
  bool fail = false;
  int ticks = 0;
};

class CTimerQueuedTest : public test::ObjectFixture {
 protected:
  CTimerQueuedTest() {
    // Registers the CTimerQueued tag so build can create timers from data.
    EXPECT_FALSE(registry.registerCreators(CTimerQueued::creators()));
    previousQueue = CTimerQueued::setHighPrecisionSource(&queue);
    // Both fakes replace the installed sources; the previous ones are restored in the destructor.
    previousWindows = CTimerQueued::setWindowTimerSource(&windows);
    CSystem::open();
  }
  ~CTimerQueuedTest() override {
    // The timers delete their source timers as they go.
    root.reset();
    CTimerQueued::setHighPrecisionSource(previousQueue);
    CTimerQueued::setWindowTimerSource(previousWindows);
  }

  // A started timer, created from its tag like the definitions do.
  CTimerQueued& makeTimer(const std::string& fps, bool highPrecision = true) {
    CDataNode node(CTimerQueued::kTag, "timer");
    node.attr(CTimerQueued::kAttrFps, fps)
        .attr(CTimerQueued::kAttrIsHighPrecision, highPrecision ? "true" : "false");
    auto& timer = dynamic_cast<CTimerQueued&>(build(*root, node));
    // Initialising starts the timer, so each call creates a source timer.
    EXPECT_FALSE(timer.initialize());
    return timer;
  }

  test::CFakeTimerSource queue;
  test::CFakeTimerSource windows;
  CPeriodicTimerSource* previousQueue = nullptr;
  CPeriodicTimerSource* previousWindows = nullptr;
};

TEST_F(CTimerQueuedTest, FpsIsClampedAndGivesThePeriodInWholeMilliseconds) {
  struct CCase {
    const char* fps;
    double interval;
    std::uint32_t periodMs;
  };
  // The interval is 1 / fps seconds, with fps clamped to at most 1000. Any rate that is zero,
  // negative or unreadable gives 1000 seconds. The period is the interval in milliseconds rounded
  // to the nearest whole number: "3" gives 333.33 ms, so 333, and "0.6" gives 1666.67 ms, so 1667.
  const CCase cases[] = {
      {"40", 0.025, 25},           {"0", 1000.0, 1'000'000}, {"-5", 1000.0, 1'000'000},
      {"5000", 0.001, 1},          {"3", 1.0 / 3.0, 333},    {"0.6", 1.0 / 0.6, 1667},
      {"junk", 1000.0, 1'000'000},
  };
  for (const CCase& c : cases) {
    SCOPED_TRACE(c.fps);
    // Cleared so each case sees only its own created timer.
    queue.created.clear();
    CTimerQueued& timer = makeTimer(c.fps);
    EXPECT_DOUBLE_EQ(timer.interval(), c.interval);
    ASSERT_EQ(queue.created.size(), 1u);
    // The first call is due at once.
    EXPECT_EQ(queue.created[0].dueMs, 0u);
    EXPECT_EQ(queue.created[0].periodMs, c.periodMs);
    // Released before the next case, so only one timer exists at a time.
    ASSERT_FALSE(root->releaseChild(timer));
  }
}

TEST_F(CTimerQueuedTest, AnIntervalWithinTheToleranceDoesNotRestartTheTimer) {
  CTimerQueued& timer = makeTimer("40");
  char nextAfter40[32];
  // The text of the next double above 40, printed with enough digits to read back exactly.
  std::snprintf(nextAfter40, sizeof nextAfter40, "%.17g", std::nextafter(40.0, 41.0));
  struct CStep {
    std::string fps;
    std::size_t created;
  };
  const CStep steps[] = {
      {"40", 1},         // same text
      {nextAfter40, 1},  // one unit in the last place: within the tolerance
      {"41", 2},         // a real change
      {"5000", 3},       // clamps to 1000
      {"2000", 3},       // clamps to 1000 again
  };
  for (const CStep& step : steps) {
    SCOPED_TRACE(step.fps);
    ASSERT_FALSE(timer.setAttr(CTimerQueued::kAttrFps, step.fps));
    // Every restart deletes the old source timer and creates a new one, so deletions stay one
    // behind creations and one timer stays live.
    EXPECT_EQ(queue.created.size(), step.created);
    EXPECT_EQ(queue.deleted.size(), step.created - 1);
    EXPECT_EQ(queue.live.size(), 1u);
  }

  // `interval` sets the same rate in seconds; empty, as the editor data has it, changes nothing.
  ASSERT_FALSE(timer.setAttr(CTimerQueued::kAttrInterval, ""));
  EXPECT_EQ(queue.created.size(), 3u);
  ASSERT_FALSE(timer.setAttr(CTimerQueued::kAttrInterval, "0.5"));
  // 0.5 seconds is a period of 500 ms, set on a newly created source timer.
  EXPECT_EQ(queue.created.back().periodMs, 500u);
}

TEST_F(CTimerQueuedTest, StartsAtInitOnTheChosenSourceAndMovesWhenThePrecisionChanges) {
  // Attributes arrive in data order before init: nothing may start on the
  // window path just because `fps` came before `is-high-precision`.
  CDataNode node(CTimerQueued::kTag, "timer");
  node.attr(CTimerQueued::kAttrFps, "25").attr(CTimerQueued::kAttrIsHighPrecision, "true");
  // Building applies the attributes without starting anything.
  auto& timer = dynamic_cast<CTimerQueued&>(build(*root, node));
  EXPECT_TRUE(queue.created.empty());
  EXPECT_FALSE(timer.isRunning());
  // initialize picks the source only now, with both attributes in place.
  ASSERT_FALSE(timer.initialize());
  EXPECT_EQ(queue.live.size(), 1u);
  EXPECT_TRUE(windows.created.empty());

  // Turning precision off deletes the queue timer and starts a window timer at the same rate: 25
  // fps is 40 ms.
  ASSERT_FALSE(timer.setAttr(CTimerQueued::kAttrIsHighPrecision, "false"));
  EXPECT_TRUE(queue.live.empty());
  ASSERT_EQ(windows.live.size(), 1u);
  EXPECT_EQ(windows.created[0].periodMs, 40u);

  // Releasing the timer deletes its window timer.
  ASSERT_FALSE(root->releaseChild(timer));
  EXPECT_TRUE(windows.live.empty());
}

TEST_F(CTimerQueuedTest, TimerWithoutARateRunsNone) {
  // This timer has no fps attribute at all.
  CTimerQueued& timer =
      dynamic_cast<CTimerQueued&>(build(*root, CDataNode(CTimerQueued::kTag, "t")));
  // Init still succeeds; there is simply no rate to run at.
  ASSERT_FALSE(timer.initialize());
  EXPECT_FALSE(timer.isRunning());
  EXPECT_TRUE(queue.created.empty());
  EXPECT_TRUE(windows.created.empty());
}

TEST_F(CTimerQueuedTest, StartFailuresNameTheSourceAndTheCode) {
  struct CCase {
    const char* what;
    bool highPrecision;
    bool queueAvailable;
    int queueFails;
    bool windowInstalled;
    int windowFails;
    std::string message;
  };
  // The code reported when no window source is installed.
  const std::string noWindow = std::to_string(CTimerQueued::kErrorNoWindow);
  // A shut-down queue fails without a code. A refusing source has its code quoted, and a missing
  // window source reports kErrorNoWindow.
  const CCase cases[] = {
      {"queue shut down", true, false, 0, true, 0,
       "@qlnstr_CTimerQueued_initTimer_createTimerQueue Timer queue creation error."},
      {"queue refuses", true, true, 12, true, 0,
       "@qlnstr_CTimerQueued_initTimer_createTimer Timer creation error 12."},
      {"no window yet", false, true, 0, false, 0,
       "@qlnstr_CTimerQueued_initTimer_createTimerHWND Timer creation error " + noWindow + "."},
      {"window refuses", false, true, 0, true, 1400,
       "@qlnstr_CTimerQueued_initTimer_createTimerHWND Timer creation error 1400."},
  };
  for (const CCase& c : cases) {
    SCOPED_TRACE(c.what);
    queue.available = c.queueAvailable;
    queue.failWith = c.queueFails;
    windows.failWith = c.windowFails;
    // Each case sets up the fakes and chooses which window source is installed. The fixture's
    // destructor puts back the original window source at the end.
    CTimerQueued::setWindowTimerSource(c.windowInstalled ? &windows : nullptr);
    CDataNode node(CTimerQueued::kTag, "timer");
    // With no fps yet, init starts nothing and cannot fail here.
    node.attr(CTimerQueued::kAttrIsHighPrecision, c.highPrecision ? "true" : "false");
    auto& timer = dynamic_cast<CTimerQueued&>(build(*root, node));
    ASSERT_FALSE(timer.initialize());

    // Setting a rate starts the timer, and the start failure comes back from setAttr.
    CErrorPtr error = timer.setAttr(CTimerQueued::kAttrFps, "30");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message(), c.message);
    // A failed start leaves the timer stopped.
    EXPECT_FALSE(timer.isRunning());
    ASSERT_FALSE(root->releaseChild(timer));
  }
}

// fps 8 at 1024 counts a second: one interval is 128 counts, exactly.
class CTimerTickTest : public CTimerQueuedTest {
 protected:
  // 1024 counts a second divided by 8 fps.
  static constexpr std::uint64_t kInterval = 128;
  // Two seconds of counts: 2048.
  static constexpr std::uint64_t kStall = 2 * test::CFakeCounter::kFrequency;

  // Members are initialised in declaration order, so clock exists before the listener takes a
  // reference to it.
  CTimerTickTest() : timer(makeTimer("8")), listener(new CTickListener(clock)) {
    // From here on, the timer reads the fake counter instead of a real clock.
    timer.setCounterSource(&clock);
    // The root owns the listener; the raw pointer is kept only for the tests.
    EXPECT_FALSE(root->addChild(CObjectPtr(listener)));
    EXPECT_NE(CObject::listenObject(timer, CTimerQueued::kEventTick, *listener,
                                    CTickListener::kEventOnTick),
              0u);
  }

  // One period passes and the source calls back; true when a tick was posted.
  bool period() {
    clock.now += kInterval;
    queue.fire();
    // A dispatch count of one means the fire posted a tick.
    return CSystem::dispatchPending() == 1;
  }

  test::CFakeCounter clock;
  CTimerQueued& timer;
  CTickListener* listener;
};

TEST_F(CTimerTickTest, SlowHandlerDropsItsDurationInIntervalsRoundedHalfAwayFromZero) {
  struct CCase {
    std::uint64_t handlerCounts;
    int dropped;
  };
  // The number of dropped ticks is handlerCounts / 128 rounded half away from zero. For example,
  // 64 counts are 0.5 intervals and drop one tick, 300 counts are 2.34 and drop two, and 320
  // counts are 2.5 and drop three.
  const CCase cases[] = {
      {0, 0},
      {63, 0},   // 0.49 intervals
      {64, 1},   // 0.5
      {192, 2},  // 1.5
      {300, 2},  // 2.34
      {320, 3},  // 2.5
      {3 * kInterval, 3},
  };
  // A first tick is delivered so that every case begins from a delivered tick.
  ASSERT_TRUE(period());
  for (const CCase& c : cases) {
    SCOPED_TRACE(c.handlerCounts);
    listener->handlerCounts = c.handlerCounts;
    // This tick is delivered, and its handler moves the counter on by the case's count.
    ASSERT_TRUE(period());
    int dropped = 0;
    listener->handlerCounts = 0;
    // Periods with a quick handler are counted until one lets a tick through; the limit of ten
    // stops a runaway loop.
    while (!period()) {
      ++dropped;
      ASSERT_LE(dropped, 10);
    }
    EXPECT_EQ(dropped, c.dropped);
  }
}

TEST_F(CTimerTickTest, OutstandingTickHoldsBackCallbacksForTwoSeconds) {
  // While a tick is outstanding, a further callback is let through only once at least kStall
  // counts have passed. Here 128 and 2047 counts later give one dispatched event, and 2048 gives
  // two.
  for (const std::uint64_t later : {kInterval, kStall - 1, kStall}) {
    SCOPED_TRACE(later);
    queue.fire();  // let through and left outstanding
    clock.now += later;
    queue.fire();
    // Each case ends with the queue emptied, so no tick is outstanding when the next case starts.
    EXPECT_EQ(CSystem::dispatchPending(), later >= kStall ? 2u : 1u);
  }
}

TEST_F(CTimerTickTest, FailingHandlerIsReportedAndStillReleasesTheNextTick) {
  test::LogCapture log;
  listener->fail = true;
  // The failing tick is still delivered, and its error is logged with the handler's message.
  EXPECT_TRUE(period());
  EXPECT_EQ(log.count("@qlnstr_CTickListener_onTick_Failed Tick failed."), 1u);
  listener->fail = false;
  // The failure did not leave the tick outstanding, so the next period is let through.
  EXPECT_TRUE(period());
}

TEST_F(CTimerTickTest, TickPostedToADestroyedTimerIsNeverDelivered) {
  // Posts a tick that is still queued when the timer is released.
  queue.fire();
  ASSERT_FALSE(root->releaseChild(timer));
  // Releasing the timer dropped its queued tick, so nothing is dispatched and the listener never
  // runs.
  EXPECT_EQ(CSystem::dispatchPending(), 0u);
  EXPECT_EQ(listener->ticks, 0);
}

}  // namespace
}  // namespace qln::test
