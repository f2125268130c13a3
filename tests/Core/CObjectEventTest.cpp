/*
 * These tests cover how objects exchange events: direct handler calls through runEvent,
 * subscriptions made with listenObject and fired by notifyListeners, forwarding through
 * CObjectEventBridge, owner notifications through COwnedUpdateListener, and typed lookup through
 * CTarget. Every call returns a CErrorPtr that is null on success. The fixture builds one plain
 * sender and two CProbe listeners under the root. The probes record the parameters and sender of
 * each ping so the tests can inspect them. Listener order, stopping on the first error, and
 * subscription removal when either object is released are all checked through those records.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/CDataNode.h"
#include "Core/CObject.h"
#include "Core/CObjectEventBridge.h"
#include "Core/COwnedUpdateListener.h"
#include "Core/CTarget.h"
#include "ObjectFixture.h"
#include "support/LogCapture.h"

namespace qln::test {
namespace {

using test::CProbe;

// root
//   sender
//   left (probe)
//   right (probe)
class CObjectEventTest : public test::ObjectFixture {
 protected:
  // Each probe reference comes from building a CProbe-tagged node and converting the result with
  // probe(), so left and right can expose their recorded pings and senders.
  CObjectEventTest()
      : sender(build(*root, CDataNode("core:object", "sender"))),
        left(probe(&build(*root, CDataNode(CProbe::kTag, "left")))),
        right(probe(&build(*root, CDataNode(CProbe::kTag, "right")))) {}

  CObject& sender;
  CProbe& left;
  CProbe& right;
};

TEST_F(CObjectEventTest, RunEventCallsTheDeclaredHandlerOrFails) {
  CEventParams params{{"level", "3"}};
  // A direct runEvent passes the parameters through unchanged and records a null sender. The
  // subscription fields added by notifyListeners appear only in the notification path.
  ASSERT_FALSE(left.runEvent(CProbe::kEventPing, params));
  ASSERT_EQ(left.pings.size(), 1u);
  EXPECT_EQ(left.pings[0], params);
  EXPECT_EQ(left.senders[0], nullptr);

  // An undeclared event name is an error rather than a silent no-op. The error context is the full
  // name of the object that was asked.
  CErrorPtr error = left.runEvent("nope", params);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message(), "@qlnstr_CObject_runEvent_UnknownEvent Unknown event 'nope'.");
  EXPECT_EQ(error->context(), "left");

  // Releasing a child needs to know which one.
  error = left.runEvent(CObject::kEventReleaseChildBridged, params);
  // The release-child-bridged handler refuses to run without a sender, because the sender is the
  // child it would release.
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message(),
            "@qlnstr_CObject_runEvent_NoSender Event 'release-child-bridged' needs a sender "
            "object.");
}

TEST_F(CObjectEventTest, UnknownHandlerIsLoggedAndNotSubscribed) {
  test::LogCapture log;
  // A handler name the listener does not declare gives id 0, which means no subscription. It also
  // logs exactly one line.
  EXPECT_EQ(CObject::listenObject(sender, "changed", left, "nope"), 0u);
  EXPECT_EQ(log.lines(),
            (std::vector<std::string>{"Event handler 'nope' not found in listenObject()."}));
  // Notifying with no subscribers succeeds and reaches nobody.
  EXPECT_FALSE(sender.notifyListeners("changed"));
  EXPECT_TRUE(left.pings.empty());
}

TEST_F(CObjectEventTest, NotificationTellsEachListenerWhoItIs) {
  const std::uint32_t leftId = CObject::listenObject(sender, "changed", left, CProbe::kEventPing);
  const std::uint32_t rightId = CObject::listenObject(sender, "changed", right, CProbe::kEventPing);
  // This subscription is for a different event, so firing "changed" must not ping right a second
  // time.
  CObject::listenObject(sender, "other", right, CProbe::kEventPing);
  ASSERT_NE(leftId, 0u);
  ASSERT_NE(rightId, leftId);

  // Each listener gets a copy of the caller's parameters plus sender, event-name, listener,
  // listener-id and listener-proc. Those added fields differ per subscriber.
  ASSERT_FALSE(sender.notifyListeners("changed", {{"value", "0.5"}}));

  ASSERT_EQ(left.pings.size(), 1u);
  ASSERT_EQ(right.pings.size(), 1u);
  EXPECT_EQ(left.pings[0], (CEventParams{{"value", "0.5"},
                                         {"sender", "sender"},
                                         {"event-name", "changed"},
                                         {"listener", "left"},
                                         {"listener-id", std::to_string(leftId)},
                                         {"listener-proc", "ping"}}));
  EXPECT_EQ(right.pings[0].at("listener"), "right");
  EXPECT_EQ(right.pings[0].at("listener-id"), std::to_string(rightId));
  EXPECT_EQ(left.senders[0], &sender);
}

TEST_F(CObjectEventTest, HandlerErrorStopsTheNotification) {
  CObject::listenObject(sender, "changed", left, CProbe::kEventPing);
  CObject::listenObject(sender, "changed", right, CProbe::kEventPing);
  // Left was subscribed first and its handler fails on the fail parameter. The error comes back
  // from notifyListeners and right is never called.
  CErrorPtr error = sender.notifyListeners("changed", {{CProbe::kParamFail, ""}});
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message(), "@qlnstr_CProbe_test_Failed Probe 'left' failed.");
  EXPECT_TRUE(right.pings.empty());
}

TEST_F(CObjectEventTest, SubscriptionsEndWithEitherObject) {
  CObject::listenObject(sender, "changed", left, CProbe::kEventPing);
  CObject::listenObject(sender, "changed", right, CProbe::kEventPing);
  // Releasing the listener drops its subscription, so the next notification reaches only right and
  // still succeeds.
  ASSERT_FALSE(root->releaseChild(left));
  ASSERT_FALSE(sender.notifyListeners("changed"));
  EXPECT_EQ(right.pings.size(), 1u);
  // Releasing the sender first leaves the listener with nothing dangling.
  ASSERT_FALSE(root->releaseChild(sender));
  // Right had been subscribed to the released sender, and releasing right must still succeed
  // afterwards.
  ASSERT_FALSE(root->releaseChild(right));
}

TEST_F(CObjectEventTest, BridgedReleaseRemovesTheChildThatAsked) {
  CObjectEventBridge bridge;
  CObject& window = build(*root, CDataNode("core:object", "window"));
  CObject& closer = build(window, CDataNode("core:object", "closer"));
  // The bridge passes closer as the sender, so window's release-child-bridged handler releases
  // closer itself.
  bridge.connect(closer, "close", window, CObject::kEventReleaseChildBridged);
  // Would run after the closer is gone, so it must not run at all.
  CObject::listenObject(closer, "close", left, CProbe::kEventPing);

  // The notification still reports success after the bridged handler released closer partway
  // through. The remaining subscription is skipped.
  ASSERT_FALSE(closer.notifyListeners("close"));

  EXPECT_TRUE(window.children().empty());
  EXPECT_TRUE(left.pings.empty());
}

TEST_F(CObjectEventTest, BridgeForwardsParametersWithTheSourceAsSender) {
  CObjectEventBridge bridge;
  // The bridged handler receives the source as sender, the source's parameters, and the event
  // name.
  bridge.connect(sender, "clicked", left, CProbe::kEventPing);
  ASSERT_FALSE(sender.notifyListeners("clicked", {{"button", "1"}}));
  ASSERT_EQ(left.pings.size(), 1u);
  EXPECT_EQ(left.senders[0], &sender);
  EXPECT_EQ(left.pings[0].at("button"), "1");
  EXPECT_EQ(left.pings[0].at("event-name"), "clicked");
}

class CWatchingOwner {
 public:
  // The owner callback records the name of each object that reports a change, in call order.
  CErrorPtr onChanged(CObject& changed) {
    seen.push_back(changed.name());
    return nullptr;
  }
  std::vector<std::string> seen;
};

TEST_F(CObjectEventTest, OwnedUpdateListenerForwardsToItsOwner) {
  CWatchingOwner owner;
  // The listener holds the owner and one of its member functions. Each watched object's
  // notifyOwner is forwarded to that member.
  COwnedUpdateListener<CWatchingOwner> listener(owner, &CWatchingOwner::onChanged);
  listener.watch(left);
  listener.watch(right);
  ASSERT_FALSE(right.notifyOwner());
  ASSERT_FALSE(left.notifyOwner());
  // Sender was never watched, so its notifyOwner succeeds without reaching the owner. The recorded
  // order follows the notify calls, not the order of watch calls.
  ASSERT_FALSE(sender.notifyOwner());
  EXPECT_EQ(owner.seen, (std::vector<std::string>{"right", "left"}));
}

TEST_F(CObjectEventTest, TargetResolvesATypedObjectFromAnAttribute) {
  CTarget<CProbe> target;
  // "^left" is resolved from sender, the object holding the attribute: up to the root, then down
  // to its child left.
  ASSERT_FALSE(sender.setAttr("target", "^left"));
  ASSERT_FALSE(target.resolve(sender, "target"));
  EXPECT_EQ(target.get(), &left);

  ASSERT_FALSE(sender.setAttr("target", "^sender"));
  // Sender is not a CProbe, so resolving fails with the cast error from findObjectByAttr. The
  // target keeps the object it resolved before.
  CErrorPtr error = target.resolve(sender, "target");
  ASSERT_TRUE(error);
  EXPECT_EQ(error->identifier(), "@qlnstr_CObject_findObjectByAttr_CastError");
  EXPECT_EQ(target.get(), &left);
}

}  // namespace
}  // namespace qln::test
