/*
 * Checks how an exchange takes "viz-data" payloads, holds each pull's records and hands them to
 * listeners by slot name one pull later, together with its inactivity timeout, clearing, slot-name
 * announcements, timer and the full engine path. The fixture puts in its own creator registry and
 * a fake timer source before anything is built, and puts the previous ones back after the editor,
 * which owns the exchange, is destroyed. Payload builds the bytes, receive feeds them to the
 * exchange, and CRecordLog keeps the order in which listeners heard each record.
 */
#include "UI/CVizExchange.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "Audio/CAudioVizCollector.h"
#include "Audio/CAudioVizCreators.h"
#include "Core/CCreatorRegistry.h"
#include "Core/CDataNode.h"
#include "Core/CMemoryReaderStatic.h"
#include "Core/CTimerQueued.h"
#include "UI/CUICreators.h"
#include "support/InterfaceFixture.h"
#include "support/TimerFixture.h"
#include "support/VizBytes.h"

namespace qln::test {
namespace {

using CDelivered = std::pair<std::string, std::uint64_t>;

// Notes each record as (slot, sequence).
class CRecordLog : public CVizExchange::CListener {
 public:
  // Keeps only slot and sequence, which is enough to compare delivery order between cases.
  void onVizRecord(std::string_view slotName, const CAudioVizData& record) override {
    heard.emplace_back(std::string(slotName), record.head.sequence);
  }
  std::vector<CDelivered> heard;
};

// Counts the exchange's "export-slot-names-changed".
class CNamesWatcher : public CObject {
 public:
  static constexpr const char* kTag = "test:names-watcher";
  static constexpr const char* kHandler = "on-names";
  static void declare(CClassDecl& declaration) {
    CObject::declare(declaration);
    declaration.addEventMethod<&CNamesWatcher::onNames>(kHandler);
  }
  int changes = 0;

 private:
  CErrorPtr onNames(CEventParams&, CObject*) {
    ++changes;
    return nullptr;
  }
};

// One "viz-data" body, as the engine writes it.
class Payload {
 public:
  // A body starts with the pull time; each group is a count, the slot name, then one meter of
  // level 0.5 per sequence.
  explicit Payload(double time) { bytes.f64(time); }
  Payload& group(const std::string& slot, const std::vector<std::uint64_t>& sequences) {
    bytes.i32(static_cast<std::int32_t>(sequences.size())).str(slot);
    for (std::uint64_t sequence : sequences) bytes.meter(sequence, 0.5);
    return *this;
  }
  VizBytes& raw() { return bytes; }
  // Works on a copy and appends a zero count, which the tests use to close the body, so a Payload
  // can be ended and still extended.
  std::vector<std::uint8_t> end() const {
    VizBytes ended = bytes;
    return ended.i32(0).bytes;
  }

 private:
  VizBytes bytes;
};

class CVizExchangeTest : public ::testing::Test {
 protected:
  // Both setters return what they replace, so the destructor can restore it; the exchange's timer
  // is then made on the fake, whose created and live lists the fps test reads.
  CVizExchangeTest() {
    previousRegistry = CCreatorRegistry::setActive(&registry);
    static const CCreatorRecord kTestTable[] = {
        {CNamesWatcher::kTag, &createObjectOf<CNamesWatcher>, &CNamesWatcher::declare},
        {nullptr, nullptr, nullptr},
    };
    EXPECT_FALSE(registry.registerCreators(CTimerQueued::creators()));
    EXPECT_FALSE(registry.registerCreators(CUICreators::table()));
    EXPECT_FALSE(registry.registerCreators(kTestTable));
    previousTimers = CTimerQueued::setWindowTimerSource(&timers);
  }

  ~CVizExchangeTest() override {
    // Destroys the exchange and its timer while the test registry and fake timer source are still
    // active, before they are swapped back.
    editor.reset();
    CTimerQueued::setWindowTimerSource(previousTimers);
    CCreatorRegistry::setActive(previousRegistry);
  }

  // Returns the error instead of asserting, so a test can check why creation failed; the
  // attributes are set on the node before it is created, and initialize runs afterwards.
  CErrorPtr makeExchange(const std::vector<std::pair<std::string, std::string>>& attrs) {
    CDataNode node(CVizExchange::kTag, "viz-exchange");
    for (const auto& [attr, value] : attrs) node.attr(attr, value);
    CObject* created = nullptr;
    QLN_TRY(editor->createChild(node, &created));
    exchange = &dynamic_cast<CVizExchange&>(*created);
    QLN_TRY(exchange->initialize());
    return nullptr;
  }

  // Throws because a helper that returns a reference cannot use ASSERT. Only slots "a" and "b" get
  // the log, so records for any other slot, such as "c" 9 in the first test, reach nobody.
  CVizExchange& listened(const std::vector<std::pair<std::string, std::string>>& attrs = {}) {
    if (CErrorPtr error = makeExchange(attrs)) throw std::runtime_error(error->message());
    EXPECT_FALSE(exchange->addListener("a", log));
    EXPECT_FALSE(exchange->addListener("b", log));
    return *exchange;
  }

  // The reader points into bytes, which lives until dataReceived has returned.
  CErrorPtr receive(const std::vector<std::uint8_t>& bytes) {
    CMemoryReaderStatic in(bytes.data(), bytes.size());
    return exchange->dataReceived(in);
  }

  CCreatorRegistry registry;
  CCreatorRegistry* previousRegistry = nullptr;
  CFakeTimerSource timers;
  CPeriodicTimerSource* previousTimers = nullptr;
  CObjectPtr editor = std::make_unique<CObject>();
  CVizExchange* exchange = nullptr;
  CRecordLog log;
};

TEST_F(CVizExchangeTest, RecordsAreReleasedOnePullLateInPullTimeOrder) {
  struct {
    const char* orderAsc;
    std::vector<CDelivered> released;
  } const cases[] = {
      {"true", {{"a", 3}, {"a", 1}, {"b", 2}}},
      {"false", {{"a", 1}, {"b", 2}, {"a", 3}}},
  };
  // Pulls at 5 and 3 are queued; the pull at 5 then releases both. Ascending order puts the pull
  // at 3 first (a3, then a1 and b2); otherwise they come in arrival order (a1, b2, a3). The new
  // pull stays queued until 6 releases a4.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.orderAsc);
    // Each case makes a new exchange, so the log has to start empty again.
    log.heard.clear();
    listened({{CVizExchange::kAttrOrderAsc, c.orderAsc}});
    ASSERT_FALSE(receive(Payload(5.0).group("a", {1}).group("b", {2}).group("c", {9}).end()));
    // Pulled before the first but answered after it.
    ASSERT_FALSE(receive(Payload(3.0).group("a", {3}).end()));
    EXPECT_TRUE(log.heard.empty());
    EXPECT_EQ(exchange->queuedPulls(), 2u);

    // Entries not later than the new pull time go first.
    ASSERT_FALSE(receive(Payload(5.0).group("a", {4}).end()));
    EXPECT_EQ(log.heard, c.released);
    EXPECT_EQ(exchange->queuedPulls(), 1u);
    ASSERT_FALSE(receive(Payload(6.0).end()));
    EXPECT_EQ(log.heard.back(), CDelivered("a", 4));
    EXPECT_EQ(exchange->queuedPulls(), 0u);
    // Removes this case's exchange so the next case begins with a new queue.
    ASSERT_FALSE(editor->releaseChild(*exchange));
  }
}

// The count of 3 covers a meter, a record of unknown kind 2 and a second meter; both meters still
// arrive once the next pull releases them.
TEST_F(CVizExchangeTest, UnknownRecordKindsInAPayloadAreSkipped) {
  listened();
  Payload payload(1.0);
  payload.raw().i32(3).str("a").meter(1, 0.5);
  payload.raw().record(2, VizBytes().i32(-1).f64(2.0)).meter(2, 0.25);
  ASSERT_FALSE(receive(payload.end()));
  ASSERT_FALSE(receive(Payload(2.0).end()));
  EXPECT_EQ(log.heard, (std::vector<CDelivered>{{"a", 1}, {"a", 2}}));
}

// The bad count follows a valid group, yet nothing from the broken payload is queued and the pull
// queued before it is neither released nor dropped.
TEST_F(CVizExchangeTest, AMalformedPayloadChangesNothing) {
  listened();
  ASSERT_FALSE(receive(Payload(1.0).group("a", {1}).end()));
  Payload broken(2.0);
  broken.group("a", {2}).raw().i32(-3);
  CErrorPtr error = receive(broken.end());
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message(),
            "@qlnstr_CVizExchange_dataReceived_InvalidCount Invalid record "
            "count -3.");
  EXPECT_TRUE(log.heard.empty());
  EXPECT_EQ(exchange->queuedPulls(), 1u);
}

// With a 1.0 timeout, the tick at 10.5 comes too early; at 11.0 the pull from 10.0 is released.
// clear then drops a2, so the later pull and the tick at 20 deliver nothing more.
TEST_F(CVizExchangeTest, InactivityReleasesWhatIsQueuedAndClearDropsIt) {
  listened({{CVizExchange::kAttrInactiveTimeout, "1.0"}});
  ASSERT_FALSE(receive(Payload(10.0).group("a", {1}).end()));
  ASSERT_FALSE(exchange->tick(10.5));
  EXPECT_TRUE(log.heard.empty());
  ASSERT_FALSE(exchange->tick(11.0));
  EXPECT_EQ(log.heard, (std::vector<CDelivered>{{"a", 1}}));

  ASSERT_FALSE(receive(Payload(12.0).group("a", {2}).end()));
  exchange->clear();
  ASSERT_FALSE(receive(Payload(13.0).end()));
  ASSERT_FALSE(exchange->tick(20.0));
  EXPECT_EQ(log.heard.size(), 1u);
}

// With no timeout, even a tick 990 later releases nothing.
TEST_F(CVizExchangeTest, WithoutATimeoutQueuedRecordsWaitForTheNextPull) {
  listened();
  ASSERT_FALSE(receive(Payload(10.0).group("a", {1}).end()));
  ASSERT_FALSE(exchange->tick(1000.0));
  EXPECT_TRUE(log.heard.empty());
}

// A list equal to the current one raises no event; a different one raises exactly one more.
TEST_F(CVizExchangeTest, NewExportSlotNamesAreAnnouncedOnce) {
  listened();
  CObject* created = nullptr;
  ASSERT_FALSE(editor->createChild(CDataNode(CNamesWatcher::kTag, "watcher"), &created));
  auto& watcher = dynamic_cast<CNamesWatcher&>(*created);
  CObject::listenObject(*exchange, CVizExchange::kEventExportSlotNamesChanged, watcher,
                        CNamesWatcher::kHandler);
  const std::vector<std::string> names = {"1: Emberline (Group)`opt1=0`opt2=0", ""};
  exchange->exportSlotNamesReceived(names);
  exchange->exportSlotNamesReceived(names);
  EXPECT_EQ(watcher.changes, 1);
  EXPECT_EQ(exchange->exportSlotNames(), names);
  exchange->exportSlotNamesReceived({"", ""});
  EXPECT_EQ(watcher.changes, 2);
}

// Period is 1000 / fps: 40 gives 25 ms and 20 gives 50 ms. A change makes a new timer and leaves
// only one live.
TEST_F(CVizExchangeTest, ItsTimerRunsAtFpsAndFollowsItsChanges) {
  listened({{CVizExchange::kAttrFps, "40"}});
  ASSERT_EQ(timers.created.size(), 1u);
  EXPECT_EQ(timers.created.back().periodMs, 25u);
  ASSERT_FALSE(exchange->setAttr(CVizExchange::kAttrFps, "20"));
  ASSERT_EQ(timers.created.size(), 2u);
  EXPECT_EQ(timers.created.back().periodMs, 50u);
  EXPECT_EQ(timers.live.size(), 1u);
}

// The lookup behind the timer attribute fails with a cast error, and makeExchange hands that error
// back.
TEST_F(CVizExchangeTest, ATimerTagOfAnotherClassFails) {
  CErrorPtr error = makeExchange({{CVizExchange::kAttrTimerTag, CVizExchange::kTag}});
  ASSERT_TRUE(error);
  EXPECT_EQ(error->identifier(), "@qlnstr_CObject_findObjectByAttr_CastError");
}

// The whole road: the exchange subscribes through its client, the engine's
// collector gathers the audio thread's records, each tick pulls them, and
// they reach the view one pull later.
class CVizExchangeEngineTest : public InterfaceFixture {
 protected:
  // Builds the collector under the plugin, then an engine that uses it, then the exchange ahead of
  // the client it names as "^client1"; initialize runs only once the client exists.
  CVizExchangeEngineTest() {
    EXPECT_FALSE(registry.registerCreators(CAudioVizCreators::table()));
    EXPECT_FALSE(registry.registerCreators(CUICreators::table()));
    viz = &dynamic_cast<CAudioVizCollector&>(
        build(*instance->findObject("plugin"), CDataNode(CAudioVizCollector::kTag, "viz")));
    initOrThrow(*viz);
    buildEngine({{CAudioInterfaceBase::kAttrVizCollector, "^viz"}});
    // Ahead of the client in the tree, so that the client outlives it.
    CDataNode node(CVizExchange::kTag, "viz-exchange");
    node.attr(CVizExchange::kAttrInterfaceClient, "^client1");
    exchange = &dynamic_cast<CVizExchange&>(build(*editor, node));
    client = &addClient();
    initOrThrow(*exchange);
  }

  // One tick of the exchange and one delivery of the client's messages.
  void tickAndDeliver(double now) {
    // Delivery after each tick lets the messages that the tick caused travel both ways before the
    // test checks the collector or the log.
    ASSERT_FALSE(exchange->tick(now));
    deliver(*client);
  }

  CAudioVizCollector* viz = nullptr;
  CAudioInterfaceClient* client = nullptr;
  CVizExchange* exchange = nullptr;
  CRecordLog log;
};

TEST_F(CVizExchangeEngineTest, RecordsTravelFromTheAudioThreadToTheView) {
  ASSERT_FALSE(exchange->addListener("meters", log));
  // The new subscription shows in subscriberCount only once the collector starts a block.
  viz->beginBlock();
  const std::int32_t slot = 0;
  ASSERT_EQ(viz->subscriberCount(slot), 1);
  // Nothing is pulled before the engine starts the flow.
  tickAndDeliver(1.0);
  EXPECT_FALSE(exchange->isStarted());
  ASSERT_FALSE(base->notifyVizStart());
  deliver(*client);
  ASSERT_TRUE(exchange->isStarted());

  auto meter = CAudioVizData::make<CAudioVizDataMeter>();
  meter->head.sequence = 7;
  ASSERT_TRUE(viz->addRecord(slot, std::move(meter)));
  // This tick pulls the record at time 2.0, but it is held, so only the tick at 3.0 hands sequence
  // 7 to the log.
  tickAndDeliver(2.0);
  EXPECT_EQ(viz->lastPullTime(), 2.0);
  EXPECT_TRUE(log.heard.empty());
  tickAndDeliver(3.0);
  EXPECT_EQ(log.heard, (std::vector<CDelivered>{{"meters", 7}}));

  ASSERT_FALSE(exchange->removeListener(log));
  // After removeListener, a new block drops the slot's subscriber to zero.
  viz->beginBlock();
  EXPECT_EQ(viz->subscriberCount(slot), 0);
}

}  // namespace
}  // namespace qln::test
