/*
 * Checks the system event queue. Events posted with sendEvent run in posting order when
 * dispatchPending pumps them, and events posted from inside a handler wait for the next pump. A
 * handler's error is logged without stopping the rest, events for a destroyed object are dropped,
 * and posting fails after shutdown until the queue is opened again. CRelay is a test object whose
 * handler re-posts or releases another object from inside a dispatch. The fixture opens the system
 * for each test and shuts it down afterwards, which drops anything still queued.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "Core/CDataNode.h"
#include "Core/CObject.h"
#include "Core/CSystem.h"
#include "ObjectFixture.h"
#include "support/LogCapture.h"

namespace qln::test {
namespace {

using test::CProbe;

// Receives posted events; on "relay" it posts to `next`, or releases
// `victim`, from inside the dispatch.
class CRelay : public CObject {
 public:
  // The event name the relay answers to.
  static constexpr const char* kEventRelay = "relay";

  CRelay() {
    // The class declaration is built once, on first construction, and shared by every CRelay after
    // it.
    static const CClassDecl* decl = [] {
      auto* built = new CClassDecl();
      CObject::declare(*built);
      built->addEventMethod<&CRelay::onRelay>(kEventRelay);
      return built;
    }();
    setClassDecl(*decl);
  }
  // Cancels events still queued for this relay, so none is dispatched to it after it is gone. The
  // mid-dispatch test depends on this.
  ~CRelay() override { CSystem::cancelEvents(*this); }

  CErrorPtr onRelay(CEventParams&, CObject*) {
    ++relayed;
    if (victim) {
      // The victim pointer is cleared before the release, so a later relay event does not release
      // the same object twice.
      CObject& gone = *victim;
      victim = nullptr;
      // Releasing goes through the parent, which owns the child.
      QLN_TRY(gone.parent()->releaseChild(gone));
    }
    // Posting from inside the dispatch queues an event for the next pump, not this one.
    if (next) QLN_TRY(CSystem::sendEvent(*next, kEventRelay, {}));
    return nullptr;
  }

  CObject* next = nullptr;
  CObject* victim = nullptr;
  int relayed = 0;
};

class CSystemTest : public test::ObjectFixture {
 protected:
  CSystemTest() { CSystem::open(); }
  ~CSystemTest() override {
    // Shutdown drops whatever the test left queued, and reopening leaves the queue usable for what
    // runs next.
    CSystem::shutdown();
    CSystem::open();
  }

  // Builds a probe under the root and returns it typed, so its pings can be read.
  CProbe& addProbe(const char* name) { return probe(&build(*root, CDataNode(CProbe::kTag, name))); }
  // The "n" parameter of each ping the probe received, in order.
  static std::vector<std::string> journalOfPings(const CProbe& target) {
    std::vector<std::string> numbers;
    for (const CEventParams& params : target.pings) numbers.push_back(params.at("n"));
    return numbers;
  }
  CRelay& addRelay() {
    auto* relay = new CRelay();
    // The root takes ownership through CObjectPtr, so the returned reference stays valid until the
    // root releases it.
    EXPECT_FALSE(root->addChild(CObjectPtr(relay)));
    return *relay;
  }
};

TEST_F(CSystemTest, EventsRunInPostingOrderAndLaterPostsWaitForTheNextPump) {
  CProbe& first = addProbe("first");
  CProbe& second = addProbe("second");
  CRelay& relay = addRelay();
  // The relay posts to itself on every run, so one relay event is queued after each pump.
  relay.next = &relay;

  ASSERT_FALSE(CSystem::sendEvent(first, CProbe::kEventPing, {{"n", "1"}}));
  ASSERT_FALSE(CSystem::sendEvent(relay, CRelay::kEventRelay, {}));
  ASSERT_FALSE(CSystem::sendEvent(second, CProbe::kEventPing, {{"n", "2"}}));
  ASSERT_FALSE(CSystem::sendEvent(first, CProbe::kEventPing, {{"n", "3"}}));
  // A zero timeout only polls; it returns true because events are waiting.
  EXPECT_TRUE(CSystem::waitForEvents(std::chrono::milliseconds(0)));

  // The four events posted before the pump run; the relay's re-post does not.
  EXPECT_EQ(CSystem::dispatchPending(), 4u);
  EXPECT_EQ(journalOfPings(first), (std::vector<std::string>{"1", "3"}));
  EXPECT_EQ(journalOfPings(second), (std::vector<std::string>{"2"}));
  // The relay re-posted to itself: that one runs on the next pump only.
  EXPECT_EQ(relay.relayed, 1);
  EXPECT_EQ(CSystem::dispatchPending(), 1u);
  EXPECT_EQ(relay.relayed, 2);
  relay.next = nullptr;
  // With next cleared, the relay runs once more and posts nothing, leaving the queue empty.
  EXPECT_EQ(CSystem::dispatchPending(), 1u);
  EXPECT_FALSE(CSystem::waitForEvents(std::chrono::milliseconds(0)));
}

TEST_F(CSystemTest, HandlerErrorsAreLoggedAndTheRestStillRuns) {
  test::LogCapture log;
  CProbe& target = addProbe("target");
  // An unknown event name is accepted when posted; it fails only when dispatched.
  ASSERT_FALSE(CSystem::sendEvent(target, "no-such-event", {}));
  ASSERT_FALSE(CSystem::sendEvent(target, CProbe::kEventPing, {}));
  // Both events count as dispatched even though the first one's handler failed.
  EXPECT_EQ(CSystem::dispatchPending(), 2u);
  EXPECT_EQ(log.count("@qlnstr_CObject_runEvent_UnknownEvent Unknown event 'no-such-event'."), 1u);
  EXPECT_EQ(target.pings.size(), 1u);
}

TEST_F(CSystemTest, EventsOfADestroyedTargetAreDroppedEvenMidDispatch) {
  CRelay& killer = addRelay();
  CRelay& doomed = addRelay();
  CRelay& survivor = addRelay();
  killer.victim = &doomed;
  // Killer runs first and releases doomed, whose destructor cancels doomed's queued event.
  ASSERT_FALSE(CSystem::sendEvent(killer, CRelay::kEventRelay, {}));
  ASSERT_FALSE(CSystem::sendEvent(doomed, CRelay::kEventRelay, {}));
  ASSERT_FALSE(CSystem::sendEvent(survivor, CRelay::kEventRelay, {}));

  // Running the doomed relay's event would touch released memory.
  EXPECT_EQ(CSystem::dispatchPending(), 2u);
  // Only killer and survivor ran; doomed's event was neither run nor counted.
  EXPECT_EQ(killer.relayed, 1);
  EXPECT_EQ(survivor.relayed, 1);
}

TEST_F(CSystemTest, PostingAfterShutdownFailsUntilReopened) {
  CProbe& target = addProbe("target");
  ASSERT_FALSE(CSystem::sendEvent(target, CProbe::kEventPing, {}));
  CSystem::shutdown();
  // Shutdown discards the queued ping, so nothing is dispatched.
  EXPECT_EQ(CSystem::dispatchPending(), 0u);

  CErrorPtr error = CSystem::sendEvent(target, CProbe::kEventPing, {});
  ASSERT_TRUE(error);
  // The failure carries the numeric value of std::errc::operation_canceled.
  EXPECT_EQ(error->message(), "@qlnstr_CSystem_sendEvent_PostMessage Post message error " +
                                  std::to_string(static_cast<int>(std::errc::operation_canceled)) +
                                  ".");

  CSystem::open();
  ASSERT_FALSE(CSystem::sendEvent(target, CProbe::kEventPing, {}));
  // After reopening, posting works again and only the new ping arrives.
  EXPECT_EQ(CSystem::dispatchPending(), 1u);
  EXPECT_EQ(target.pings.size(), 1u);
}

}  // namespace
}  // namespace qln::test
