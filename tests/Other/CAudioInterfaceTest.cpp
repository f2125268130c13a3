/*
 * Checks the audio interface link between a base object and its clients, built by
 * InterfaceFixture, by recording what arrives on the client side after deliver flushes a client's
 * queue. Two recorders stand in for the client's collaborators: one logs each visualisation
 * processor call in order, the other stores the last channel facts and sample rate it was told,
 * with -1 marking values never delivered. Requests name a listener id and are answered to that
 * listener only, while the base's notify calls reach every listener of every client once each
 * client is delivered. Visualisation tests cover the base with and without a collector, and
 * parameter-driven group names.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Audio/CAudioVizCollector.h"
#include "Other/CAudioInterfaceFactsListener.h"
#include "Other/CAudioInterfaceVizProcessor.h"
#include "support/InterfaceFixture.h"

namespace qln::test {
namespace {

// Records the calls of the client's visualisation processor; a "viz-data"
// payload is read as the time and the first group's record count.
class CVizRecorder : public CAudioInterfaceVizProcessor {
 public:
  void start() override { calls.push_back("start"); }
  void stop() override { calls.push_back("stop"); }
  void clear() override { calls.push_back("clear"); }
  // The payload is read in order: the time as a double, then the first group's record count as a
  // 32-bit integer.
  CErrorPtr dataReceived(CInputStream& in) override {
    calls.push_back("data");
    QLN_TRY(in.readDouble(time));
    QLN_TRY(in.readI32(firstCount));
    return nullptr;
  }
  void exportSlotNamesReceived(std::vector<std::string> received) override {
    calls.push_back("names");
    names = std::move(received);
  }

  std::vector<std::string> calls;
  double time = -1.0;
  std::int32_t firstCount = -1;
  std::vector<std::string> names;
};

class CFactsRecorder : public CAudioInterfaceFactsListener {
 public:
  void onInternalChannelCount(std::int32_t count) override { internal = count; }
  void onGroupCount(std::int32_t count) override { groups = count; }
  void onIoChannelCounts(std::int32_t in, std::int32_t out) override {
    inputs = in;
    outputs = out;
  }
  void onSampleRate(double hertz) override { rate = hertz; }

  std::int32_t internal = -1;
  std::int32_t groups = -1;
  std::int32_t inputs = -1;
  std::int32_t outputs = -1;
  double rate = -1.0;
};

class CAudioInterfaceTest : public InterfaceFixture {
 protected:
  void SetUp() override { buildEngine(); }
};

TEST_F(CAudioInterfaceTest, CountsAndRateAnswerTheAskingListenerOrEveryOne) {
  // The four facts come back as internal 4, groups 2, inputs 2, outputs 6, as the expectations
  // below show.
  base->setChannelFacts({4, 2, 2, 6});
  base->setSampleRate(48000.0);
  CAudioInterfaceClient& first = addClient();
  CAudioInterfaceClient& second = addClient();
  CFactsRecorder asking;
  CFactsRecorder quiet;
  CFactsRecorder elsewhere;
  std::uint32_t askingId = 0;
  std::uint32_t quietId = 0;
  std::uint32_t elsewhereId = 0;
  ASSERT_FALSE(first.listenFacts(asking, askingId));
  ASSERT_FALSE(first.listenFacts(quiet, quietId));
  ASSERT_FALSE(second.listenFacts(elsewhere, elsewhereId));

  // Every request carries askingId, so only that listener is answered; quiet, on the same client,
  // keeps its -1.
  ASSERT_FALSE(first.requestSampleRate(askingId));
  ASSERT_FALSE(first.requestIoChannelCounts(askingId));
  ASSERT_FALSE(first.requestGroupCount(askingId));
  ASSERT_FALSE(first.requestInternalChannelCount(askingId));
  deliver(first);
  EXPECT_EQ(asking.rate, 48000.0);
  EXPECT_EQ(asking.inputs, 2);
  EXPECT_EQ(asking.outputs, 6);
  EXPECT_EQ(asking.groups, 2);
  EXPECT_EQ(asking.internal, 4);
  EXPECT_EQ(quiet.rate, -1.0);

  // The notify calls broadcast; second has its own queue, so it must be delivered separately
  // before elsewhere sees anything.
  base->setSampleRate(96000.0);
  ASSERT_FALSE(base->notifySampleRate());
  ASSERT_FALSE(base->notifyChannelFacts());
  deliver(first);
  deliver(second);
  for (const CFactsRecorder* told : {&asking, &quiet, &elsewhere}) {
    EXPECT_EQ(told->rate, 96000.0);
    EXPECT_EQ(told->internal, 4);
    EXPECT_EQ(told->outputs, 6);
  }
}

TEST_F(CAudioInterfaceTest, VisualisationStateAndDataReachTheProcessor) {
  CAudioInterfaceClient& client = addClient();
  CVizRecorder processor;
  client.setVizProcessor(&processor);
  ASSERT_FALSE(base->notifyVizStart());
  ASSERT_FALSE(base->notifyVizStop());
  // Without a collector the pull is answered with its time and no groups.
  ASSERT_FALSE(client.requestVizData(2.5));
  ASSERT_FALSE(client.requestExportSlotNames());
  deliver(client);
  // Each start or stop notification reaches the processor after a clear, and the pulls answer
  // after them in the order requested.
  EXPECT_EQ(processor.calls,
            (std::vector<std::string>{"clear", "start", "clear", "stop", "data", "names"}));
  EXPECT_EQ(processor.time, 2.5);
  // Zero comes from the pull without a collector: no groups, so the first count is 0.
  EXPECT_EQ(processor.firstCount, 0);
  EXPECT_TRUE(processor.names.empty());

  client.setVizProcessor(nullptr);
  ASSERT_FALSE(base->notifyVizStart());
  deliver(client);
  // With the processor detached the further start notification is dropped, so the six recorded
  // calls stay six.
  EXPECT_EQ(processor.calls.size(), 6u);
}

TEST_F(CAudioInterfaceTest, VizSubscriptionsGoToTheCollector) {
  // The collector is added under the plugin as "viz-collector" so the base's "^viz-collector"
  // attribute can find it during initialisation.
  CObject& plugin = *instance->findObject("plugin");
  auto owned = std::make_unique<CAudioVizCollector>();
  CAudioVizCollector& viz = *owned;
  owned->setName("viz-collector");
  ASSERT_FALSE(plugin.addChild(std::move(owned)));
  initOrThrow(viz);
  CDataNode node(CAudioInterfaceBase::kTag, "viz-base");
  node.attr(CParamInterfaceBase::kAttrBaseConnector, "^interface-base-connector")
      .attr(CParamInterfaceBase::kAttrParamCollector, "^param-collector")
      .attr(CAudioInterfaceBase::kAttrVizCollector, "^viz-collector");
  auto& vizBase = dynamic_cast<CAudioInterfaceBase&>(build(plugin, node));
  initOrThrow(vizBase);
  ASSERT_EQ(vizBase.vizCollector(), &viz);

  CAudioInterfaceClient& client = addClient();
  const std::uint32_t number = connectorOf(client).clientNumber();
  std::uint32_t first = 0;
  std::uint32_t second = 0;
  // Two listens to the same slot and one unlisten leave a net pending delta of 1 for slot 0 and
  // this client's number.
  ASSERT_FALSE(client.listenViz("meter", CAudioVizCollector::kFindSlotByName, first));
  ASSERT_FALSE(client.listenViz("meter", CAudioVizCollector::kFindSlotByName, second));
  ASSERT_FALSE(client.unlistenViz(first));
  EXPECT_EQ(viz.pendingDelta(0, number), 1);

  CVizRecorder processor;
  client.setVizProcessor(&processor);
  ASSERT_FALSE(client.requestVizData(1.25));
  ASSERT_FALSE(client.requestExportSlotNames());
  deliver(client);
  EXPECT_EQ(processor.time, 1.25);
  // The pull time travels both into the collector and back to the processor; the names match the
  // collector's export list.
  EXPECT_EQ(viz.lastPullTime(), 1.25);
  EXPECT_EQ(processor.names, viz.exportSlotNames());
}

TEST_F(CAudioInterfaceTest, BaseWithAMissingVizCollectorFailsToInitialise) {
  CDataNode node(CAudioInterfaceBase::kTag, "viz-base");
  node.attr(CParamInterfaceBase::kAttrBaseConnector, "^interface-base-connector")
      .attr(CParamInterfaceBase::kAttrParamCollector, "^param-collector")
      .attr(CAudioInterfaceBase::kAttrVizCollector, "^no-collector");
  // "^no-collector" names no object, so initialising the base fails with the find error rather
  // than leaving the collector null.
  CErrorPtr error = build(*instance->findObject("plugin"), node).initialize();
  ASSERT_TRUE(error);
  EXPECT_EQ(error->identifier(), "@qlnstr_CObject_findObjectByAttr_FindError");
}

TEST_F(CAudioInterfaceTest, ChannelLabelsTravelBothWays) {
  CAudioInterfaceClient& client = addClient();
  // Imported labels reach the base without a deliver; labels sent by the base reach the client
  // only after delivery.
  ASSERT_FALSE(client.importChannelLabels({"L", "R"}));
  EXPECT_EQ(base->importedChannelLabels(), (std::vector<std::string>{"L", "R"}));
  ASSERT_FALSE(base->sendChannelLabels({"Mid", "Side"}));
  deliver(client);
  EXPECT_EQ(client.channelLabels(), (std::vector<std::string>{"Mid", "Side"}));
}

TEST_F(CAudioInterfaceTest, ClientFollowsTheGroupNamesParameter) {
  // The default value is one comma-separated string, read by the client as two group names.
  CAudioParam& names = param(
      "group-names", with(stringParamAttrs(), {{CAudioParamDef::kAttrDefValues, "Main,Aux"}}));
  CAudioInterfaceClient& client =
      addClient({{CAudioInterfaceClient::kAttrGroupNamesParam, "plugin.group-names"}});
  deliver(client);
  EXPECT_EQ(client.groupNames(), (std::vector<std::string>{"Main", "Aux"}));
  // Replacing element 1 changes only the second name; the client picks it up on the next delivery.
  ASSERT_FALSE(names.setString(0, 1, "Drums", nullptr));
  deliver(client);
  EXPECT_EQ(client.groupNames(), (std::vector<std::string>{"Main", "Drums"}));
}

}  // namespace
}  // namespace qln::test
