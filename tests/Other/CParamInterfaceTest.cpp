/*
 * Exercises the parameter interface between the base and its clients: the byte layout and
 * validation of the value record, listening to, changing and resetting parameters, undo records
 * and history, message transport through the base connector and client connectors, and error
 * paths. Every test builds a fresh engine and adds clients, whose replies stay queued until
 * deliver hands them to the client. Helpers compare updates by group, first element and first
 * value, and listenGain clears the listen replies so that tests see only later traffic. Queue
 * sizes are read through queued and the base connector to show what was or was not sent.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/CMemoryReaderStatic.h"
#include "support/InterfaceFixture.h"

namespace qln::test {
namespace {

using CValueTriple = std::vector<double>;

// {group, first element, value 0} of each update.
std::vector<CValueTriple> triples(const std::vector<CParamInterfaceValue>& updates) {
  // Reduces each update to its group, first element and first value, so lists of updates compare
  // in one expectation; values past index 0 are not compared.
  std::vector<CValueTriple> out;
  for (const CParamInterfaceValue& update : updates) {
    out.push_back({static_cast<double>(update.group), static_cast<double>(update.firstElement),
                   update.value(0)});
  }
  return out;
}

class CParamInterfaceTest : public InterfaceFixture {
 protected:
  void SetUp() override { buildEngine(); }

  // A client listening to `gain`, with the replies to listening delivered.
  std::uint32_t listenGain(CAudioInterfaceClient& client, CParamRecorder& recorder) {
    // The caller's recorder is cleared after the listen replies arrive, so a test sees only
    // traffic caused by later changes.
    std::uint32_t id = 0;
    EXPECT_FALSE(client.listenParam("plugin.gain", recorder, id));
    deliver(client);
    recorder.infos.clear();
    recorder.updates.clear();
    return id;
  }

  static CParamInterfaceValue gainValue(const CAudioParam& param, std::int32_t group,
                                        std::int32_t first, std::vector<double> values) {
    // Float record for the parameter's layout, holding the given values for one group starting at
    // element first.
    return CParamInterfaceValue::ofFloats(*param.info(), group, first, std::move(values));
  }
};

// ---- The value record ----

TEST_F(CParamInterfaceTest, ValueRecordHasTheDocumentedBytes) {
  // Float record for group 1, starting at element 2, with two values and flags set to kWholeList.
  CParamInterfaceValue floats = gainValue(*gain, 1, 2, {0.5, -3.0});
  floats.flags = CAudioParamChange::kWholeList;
  CWriteSeqBuffer out;
  ASSERT_FALSE(floats.write(out));
  // Eight 32-bit words, then the values. The first word is 0 for floats and 1 for strings, and the
  // fifth to seventh hold group 1, first element 2 and count 2. The eighth is 1 here, against 0 in
  // the text record, which leaves flags alone. The floats follow as 64-bit doubles.
  EXPECT_EQ(bytesOf(out), RecordBytes()
                              .u32(0)
                              .u32(1)
                              .u32(0)
                              .u32(0)
                              .u32(1)
                              .u32(2)
                              .u32(2)
                              .u32(1)
                              .f64(0.5)
                              .f64(-3.0)
                              .bytes);

  const CParamInterfaceValue texts =
      CParamInterfaceValue::ofStrings(*name->info(), 0, 0, {"Warm", ""});
  CWriteSeqBuffer textOut;
  ASSERT_FALSE(texts.write(textOut));
  const std::vector<std::uint8_t> expected = RecordBytes()
                                                 .u32(1)
                                                 .u32(1)
                                                 .u32(0)
                                                 .u32(0)
                                                 .u32(0)
                                                 .u32(0)
                                                 .u32(2)
                                                 .u32(0)
                                                 .str("Warm")
                                                 .str("")
                                                 .bytes;
  EXPECT_EQ(bytesOf(textOut), expected);

  // Reading the text bytes back restores the count and both strings, the empty one included.
  CMemoryReaderStatic reader(expected.data(), expected.size());
  CParamInterfaceValue read;
  ASSERT_FALSE(read.read(reader));
  EXPECT_EQ(read.elementCount, 2);
  EXPECT_EQ(read.text(0), "Warm");
  EXPECT_EQ(read.text(1), "");
}

TEST_F(CParamInterfaceTest, ValueRecordRefusesImpossibleLayouts) {
  struct CCase {
    std::uint32_t type;
    std::uint32_t size;
    std::uint32_t count;
  };
  // Rejected layouts: type 3, a float element size of 0, a string element size of 2, and a count
  // of 0xFFFFFFFF with no values behind the header.
  for (const CCase& bad :
       {CCase{3, 1, 1}, CCase{0, 0, 1}, CCase{1, 2, 1}, CCase{0, 1, 0xFFFFFFFF}}) {
    const std::vector<std::uint8_t> bytes = RecordBytes()
                                                .u32(bad.type)
                                                .u32(bad.size)
                                                .u32(0)
                                                .u32(0)
                                                .u32(0)
                                                .u32(0)
                                                .u32(bad.count)
                                                .u32(0)
                                                .bytes;
    CMemoryReaderStatic reader(bytes.data(), bytes.size());
    CParamInterfaceValue read;
    CErrorPtr error = read.read(reader);
    // Type and size identify the failing case in the assertion message.
    ASSERT_TRUE(error) << bad.type << " " << bad.size;
    EXPECT_EQ(error->identifier(), "@qlnstr_CParamInterfaceValue_read_InvalidRecord");
  }
}

// ---- Parameters ----

TEST_F(CParamInterfaceTest, ListenParamSendsInfoThenEveryElementOfEveryGroup) {
  CAudioInterfaceClient& client = addClient();
  CParamRecorder recorder;
  std::uint32_t id = 0;
  ASSERT_FALSE(client.listenParam("plugin.gain", recorder, id));
  // The listener id carries the client's number above kClientShift.
  EXPECT_EQ(id >> CParamInterfaceBase::kClientShift, connectorOf(client).clientNumber());
  deliver(client);
  ASSERT_EQ(recorder.infos.size(), 1u);
  // The single info message carries the visual name and the value, and it covers the whole
  // parameter.
  EXPECT_TRUE(recorder.infos[0].hasInfo);
  EXPECT_EQ(recorder.infos[0].visualName, "Gain");
  EXPECT_TRUE(recorder.infos[0].hasValue);
  EXPECT_EQ(recorder.infos[0].firstElement, CParamInterfaceValue::kWholeParam);
  // Group 1 has one element of the two that group 0 has: the second is sent as zero.
  EXPECT_EQ(triples(recorder.updates),
            (std::vector<CValueTriple>{{0, 0, 1}, {0, 1, 2}, {1, 0, 3}, {1, 1, 0}}));

  // The same id again changes nothing and sends nothing.
  ASSERT_FALSE(sendRaw(
      client,
      RecordBytes().str(CParamInterfaceBase::kEventListenParam).str("plugin.level").u32(id)));
  // A listen message carrying an id already held, here for another path, is ignored: nothing is
  // queued, and the level change after it reaches no listener.
  EXPECT_EQ(queued(client), 0u);
  ASSERT_FALSE(level->setValue(0, 0, 9.0, nullptr));
  EXPECT_EQ(queued(client), 0u);
}

TEST_F(CParamInterfaceTest, ChangeParamSetsTheValueAndEchoesItToEveryListener) {
  CAudioInterfaceClient& editing = addClient();
  CAudioInterfaceClient& watching = addClient();
  CParamRecorder editingRecorder;
  CParamRecorder watchingRecorder;
  const std::uint32_t id = listenGain(editing, editingRecorder);
  listenGain(watching, watchingRecorder);

  // The edit comes from one client, yet the echo goes to both, the sender included, and the value
  // has changed before any delivery.
  ASSERT_FALSE(
      editing.changeParam(id, gainValue(*gain, 1, 0, {7.5}), CParamInterfaceBase::kNoUndoData));
  EXPECT_EQ(gain->value(1, 0), 7.5);
  deliver(editing);
  deliver(watching);
  for (CParamRecorder* recorder : {&editingRecorder, &watchingRecorder}) {
    EXPECT_EQ(triples(recorder->updates), (std::vector<CValueTriple>{{1, 0, 7.5}}));
  }
  // An edit from the editor marks the master's preset as the user's, in
  // the edited group.
  EXPECT_EQ(name->stringValue(1, 0), CAudioParamRegistry::kUserPresetName);

  // Host automation reaches the editor the same way.
  ASSERT_FALSE(gain->setValue(0, 1, 4.0, nullptr));
  deliver(watching);
  EXPECT_EQ(triples(watchingRecorder.updates),
            (std::vector<CValueTriple>{{1, 0, 7.5}, {0, 1, 4.0}}));
}

TEST_F(CParamInterfaceTest, ChangeParamIgnoresRecordsOfAnotherLayoutAndUnknownIds) {
  CAudioInterfaceClient& client = addClient();
  CParamRecorder recorder;
  const std::uint32_t id = listenGain(client, recorder);
  CParamInterfaceValue text = CParamInterfaceValue::ofStrings(*name->info(), 0, 0, {"7"});
  // Each of these records mismatches gain's float layout: string type, element size 2, or the
  // single-group or single-element flag set. All are dropped without an error, and so is a valid
  // record sent to an unknown id.
  CParamInterfaceValue wide = gainValue(*gain, 0, 0, {7.0, 7.0});
  wide.elementSize = 2;
  wide.elementCount = 1;
  CParamInterfaceValue singleGroup = gainValue(*gain, 0, 0, {7.0});
  singleGroup.isSingleGroup = true;
  CParamInterfaceValue singleElement = gainValue(*gain, 0, 0, {7.0});
  singleElement.isSingleElement = true;
  for (const CParamInterfaceValue& wrong : {text, wide, singleGroup, singleElement}) {
    ASSERT_FALSE(client.changeParam(id, wrong, CParamInterfaceBase::kNoUndoData));
  }
  ASSERT_FALSE(
      client.changeParam(id + 1, gainValue(*gain, 0, 0, {7.0}), CParamInterfaceBase::kNoUndoData));
  // The value is still at its start of 1.0 and no echo is queued, which shows that nothing was
  // applied.
  EXPECT_EQ(gain->value(0, 0), 1.0);
  EXPECT_EQ(queued(client), 0u);
}

TEST_F(CParamInterfaceTest, ResetAndUnlistenParam) {
  CAudioInterfaceClient& client = addClient();
  CParamRecorder recorder;
  const std::uint32_t id = listenGain(client, recorder);
  ASSERT_FALSE(gain->setValue(0, 0, 6.0, nullptr));
  // Reset returns every group to its start value: here group 0 goes from 6.0 back to 1.0, while
  // group 1 stays at 3.0.
  ASSERT_FALSE(client.resetParam(id));
  EXPECT_EQ(gain->value(0, 0), 1.0);
  EXPECT_EQ(gain->value(1, 0), 3.0);
  ASSERT_FALSE(client.unlistenParam(id));
  // Delivery flushes what was queued before unlisten, and later host changes queue nothing.
  deliver(client);
  recorder.updates.clear();
  ASSERT_FALSE(gain->setValue(0, 0, 6.0, nullptr));
  EXPECT_EQ(queued(client), 0u);
}

// ---- Undo ----

TEST_F(CParamInterfaceTest, UndoRecordCapturesEachElementOnceAndSubmitsOneStep) {
  CAudioInterfaceClient& client = addClient();
  CParamRecorder recorder;
  const std::uint32_t id = listenGain(client, recorder);
  std::uint32_t undoId = 0;
  ASSERT_FALSE(client.createUndoData("Gain drag", -1, false, undoId));
  ASSERT_FALSE(client.changeParam(id, gainValue(*gain, 0, 0, {4.0}), undoId));
  ASSERT_FALSE(client.changeParam(id, gainValue(*gain, 0, 0, {6.0}), undoId));
  // Only the first change to an element captures its prior value, so the second edit of (0, 0)
  // leaves one captured state, and the two-value edit adds (0, 1).
  EXPECT_EQ(base->capturedStateCount(undoId), 1u);
  ASSERT_FALSE(client.changeParam(id, gainValue(*gain, 0, 0, {8.0, 9.0}), undoId));
  EXPECT_EQ(base->capturedStateCount(undoId), 2u);
  // Captures are not an undo step until the record is submitted.
  EXPECT_EQ(base->paramUndo().stepCount(), 0);

  // Submitting turns all captures into one step and discards them.
  ASSERT_FALSE(client.submitUndoData(undoId));
  EXPECT_EQ(base->paramUndo().stepCount(), 1);
  EXPECT_EQ(base->capturedStateCount(undoId), 0u);
  deliver(client);
  EXPECT_EQ(client.undoHistoryNames(),
            (std::vector<std::string>{CAudioParamUndo::kHistoryStart, "Gain drag"}));
  EXPECT_EQ(client.undoHistoryPosition(), 1);

  // Undoing restores the values from before the first edit, 1.0 and 2.0, not the intermediate 4.0
  // or 6.0; redoing reapplies the last edit's 8.0 and 9.0.
  ASSERT_FALSE(client.setUndoHistoryPos(0));
  EXPECT_EQ(gain->value(0, 0), 1.0);
  EXPECT_EQ(gain->value(0, 1), 2.0);
  ASSERT_FALSE(client.setUndoHistoryPos(1));
  EXPECT_EQ(gain->value(0, 0), 8.0);
  EXPECT_EQ(gain->value(0, 1), 9.0);
  deliver(client);
  EXPECT_EQ(client.undoHistoryPosition(), 1);
}

TEST_F(CParamInterfaceTest, RemovedUndoRecordLeavesNoStep) {
  CAudioInterfaceClient& client = addClient();
  CParamRecorder recorder;
  const std::uint32_t id = listenGain(client, recorder);
  std::uint32_t undoId = 0;
  ASSERT_FALSE(client.createUndoData("Gain drag", -1, false, undoId));
  ASSERT_FALSE(client.changeParam(id, gainValue(*gain, 0, 0, {4.0}), undoId));
  // Removing discards the captures: the later submit of the same id reports no error and adds no
  // step, while the edit itself stays at 4.0.
  ASSERT_FALSE(client.removeUndoData(undoId));
  ASSERT_FALSE(client.submitUndoData(undoId));
  EXPECT_EQ(base->paramUndo().stepCount(), 0);
  EXPECT_EQ(gain->value(0, 0), 4.0);
}

TEST_F(CParamInterfaceTest, RequestUndoHistoryAnswersOnlyTheAskingClient) {
  CAudioInterfaceClient& asking = addClient();
  CAudioInterfaceClient& other = addClient();
  // The answer is queued for the asking client only, and a fresh engine's history holds just the
  // start entry.
  ASSERT_FALSE(asking.requestUndoHistory());
  EXPECT_EQ(queued(asking), 1u);
  EXPECT_EQ(queued(other), 0u);
  deliver(asking);
  EXPECT_EQ(asking.undoHistoryNames(), (std::vector<std::string>{CAudioParamUndo::kHistoryStart}));
}

// ---- Transport ----

TEST_F(CParamInterfaceTest, BroadcastDeliversOneCopyToEachClient) {
  std::vector<CAudioInterfaceClient*> clients = {&addClient(), &addClient(), &addClient()};
  // A history change goes to every client.
  ASSERT_FALSE(master->renameProgram("Shared", -1));
  for (CAudioInterfaceClient* client : clients) {
    EXPECT_EQ(queued(*client), 1u);
    deliver(*client);
    EXPECT_EQ(client->undoHistoryNames().back(), CAudioParamRegistry::kRenameStepName);
  }

  CParamInterfaceMessage message;
  ASSERT_FALSE(CParamInterfaceMessage::start("ping", message));
  // Copied before the message is moved into sendToClient.
  const std::vector<std::uint8_t> sent(message.data(), message.data() + message.size());
  // kAllClients gives each client one byte-identical copy, and a second pop finds its queue empty.
  ASSERT_FALSE(
      baseConnector->sendToClient(CParamInterfaceBaseConnector::kAllClients, std::move(message)));
  for (CAudioInterfaceClient* client : clients) {
    CParamInterfaceMessage received;
    ASSERT_TRUE(baseConnector->popMessage(connectorOf(*client).clientNumber(), received));
    EXPECT_EQ(std::vector<std::uint8_t>(received.data(), received.data() + received.size()), sent);
    EXPECT_FALSE(baseConnector->popMessage(connectorOf(*client).clientNumber(), received));
  }
}

TEST_F(CParamInterfaceTest, DetachedClientLosesItsQueueAndItsNumberIsReused) {
  addClient();
  CAudioInterfaceClient& leaving = addClient();
  const std::uint32_t number = connectorOf(leaving).clientNumber();
  // The second client added holds number 2.
  EXPECT_EQ(number, 2u);
  ASSERT_FALSE(leaving.requestUndoHistory());
  ASSERT_FALSE(leaving.requestUndoHistory());
  EXPECT_EQ(queued(leaving), 2u);

  CParamInterfaceClientConnectorUni& connector = connectorOf(leaving);
  // Releasing the client and then its connector drops the two messages queued for it.
  ASSERT_FALSE(editor->releaseChild(leaving));
  ASSERT_FALSE(editor->releaseChild(connector));
  EXPECT_EQ(baseConnector->queuedCount(number), 0u);
  // Messages for a number nobody holds are dropped.
  CParamInterfaceMessage message;
  ASSERT_FALSE(CParamInterfaceMessage::start("ping", message));
  ASSERT_FALSE(baseConnector->sendToClient(number, std::move(message)));
  EXPECT_EQ(baseConnector->queuedCount(number), 0u);

  // The freed number is handed to the next client, whose queue starts empty.
  CAudioInterfaceClient& next = addClient();
  EXPECT_EQ(connectorOf(next).clientNumber(), number);
  EXPECT_EQ(queued(next), 0u);
}

TEST_F(CParamInterfaceTest, ClientConnectorResolvesThroughThePublishedRoot) {
  // The root is published as an attribute token that publishedRoot maps back to the instance;
  // tokens it does not recognise, such as "0" and "x", give null.
  const std::string token = instance->getAttr(CParamInterfaceBaseConnector::kAttrRootPtr);
  EXPECT_EQ(CParamInterfaceBaseConnector::publishedRoot(token), instance.get());
  CAudioInterfaceClient& client = addClient();
  EXPECT_EQ(connectorOf(client).baseConnector(), baseConnector);
  EXPECT_EQ(CParamInterfaceBaseConnector::publishedRoot("0"), nullptr);
  EXPECT_EQ(CParamInterfaceBaseConnector::publishedRoot("x"), nullptr);
}

TEST_F(CParamInterfaceTest, ClientConnectorTimerFollowsFps) {
  CDataNode node(CParamInterfaceClientConnectorUni::kTag, "timed");
  node.attr(CParamInterfaceClientConnectorUni::kAttrBaseConnector,
            "plugin.interface-base-connector")
      .attr(CParamInterfaceClientConnectorUni::kAttrFps, "40");
  // A connector built from a data node with fps 40 gets a timer interval of 1/40 = 0.025 s, and
  // setting fps to 20 retunes it to 0.05 s.
  auto& connector = dynamic_cast<CParamInterfaceClientConnectorUni&>(build(*editor, node));
  initOrThrow(connector);
  ASSERT_NE(connector.timer(), nullptr);
  EXPECT_DOUBLE_EQ(connector.timer()->interval(), 1.0 / 40);
  ASSERT_FALSE(connector.setAttr(CParamInterfaceClientConnectorUni::kAttrFps, "20"));
  EXPECT_DOUBLE_EQ(connector.timer()->interval(), 1.0 / 20);
}

TEST_F(CParamInterfaceTest, PendingMessagesRunInOneBatchThatStopsAtTheFirstFailure) {
  CAudioInterfaceClient& client = addClient();
  CParamInterfaceClientConnectorUni& connector = connectorOf(client);
  CEventParams params;
  // Nothing pending: nothing happens, with or without a client.
  EXPECT_FALSE(
      connector.runEvent(CParamInterfaceClientConnector::kEventProcessBaseDataProxy, params));

  // Raw update-undo-history message with the given position and a single entry named Start.
  auto history = [](std::int32_t position) {
    const RecordBytes bytes = RecordBytes()
                                  .str(CParamInterfaceClient::kEventUpdateUndoHistory)
                                  .u32(static_cast<std::uint32_t>(position))
                                  .u32(1)
                                  .str("Start");
    CParamInterfaceMessage message;
    EXPECT_FALSE(message.write(bytes.bytes.data(), bytes.bytes.size()));
    return message;
  };
  CParamInterfaceMessage unknown;
  ASSERT_FALSE(CParamInterfaceMessage::start("no-such-event", unknown));
  // Queue order 5, unknown, 7: processing applies 5, stops with the unknown event's error and
  // still empties the queue, so 7 is never applied.
  connector.appendPending(history(5));
  connector.appendPending(std::move(unknown));
  connector.appendPending(history(7));
  CErrorPtr error =
      connector.runEvent(CParamInterfaceClientConnector::kEventProcessBaseData, params);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message(),
            "@qlnstr_CObject_runEvent_UnknownEvent Unknown event 'no-such-event'.");
  EXPECT_EQ(client.undoHistoryPosition(), 5);
  EXPECT_EQ(connector.pendingCount(), 0u);

  // With no client attached, the proxy event fails once a message is pending; the client is
  // attached again afterwards.
  connector.attachClient(nullptr);
  connector.appendPending(history(9));
  error = connector.runEvent(CParamInterfaceClientConnector::kEventProcessBaseDataProxy, params);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message(),
            "@qlnstr_CParamInterfaceClientConnector_onProcessBaseData_NoClientObject No client "
            "object defined.");
  connector.attachClient(&client);
}

// ---- Errors ----

TEST_F(CParamInterfaceTest, ShortPayloadFailsWithTheStreamsEndOfData) {
  CAudioInterfaceClient& client = addClient();
  // A change-param message holding only one word fails with the reader's end-of-data error, passed
  // through unchanged.
  CErrorPtr error =
      sendRaw(client, RecordBytes().str(CParamInterfaceBase::kEventChangeParam).u32(1));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message(),
            "@qlnstr_CMemoryReaderStatic_read_ReadBeyondEnd Unable to read from memory (required 4 "
            "bytes, available 0 bytes).");
  // Names that are no client message, the object model's own events
  // included, never run.
  for (const char* event : {"no-such-event", CObject::kEventReleaseChildBridged}) {
    error = sendRaw(client, RecordBytes().str(event));
    ASSERT_TRUE(error) << event;
    EXPECT_EQ(error->identifier(),
              "@qlnstr_CParamInterfaceBase_executeClientMessage_UnknownMessage");
  }
}

TEST_F(CParamInterfaceTest, ConnectorWithoutBaseRefusesMessages) {
  CObject& plugin = *instance->findObject("plugin");
  auto& lone = dynamic_cast<CParamInterfaceBaseConnectorUni&>(
      build(plugin, CDataNode(CParamInterfaceBaseConnectorUni::kTag, "lone")));
  // A base connector built without a base still initializes, but it refuses client data with
  // NoBaseObject.
  initOrThrow(lone);
  const RecordBytes message =
      RecordBytes().str(CParamInterfaceBase::kEventRequestUndoHistory).u32(1);
  CErrorPtr error = lone.processClientData(message.bytes.data(), message.bytes.size(), 1);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message(),
            "@qlnstr_CParamInterfaceBaseConnector_processClientData_NoBaseObject No base object "
            "defined.");
}

TEST_F(CParamInterfaceTest, BaseNeedsItsConnectorAttribute) {
  CObject& plugin = *instance->findObject("plugin");
  CDataNode node(CAudioInterfaceBase::kTag, "second-base");
  // A base given a collector but no base-connector attribute fails to initialize, and the error
  // names the empty attribute.
  node.attr(CParamInterfaceBase::kAttrParamCollector, "^param-collector");
  CErrorPtr error = build(plugin, node).initialize();
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message(),
            "@qlnstr_CObject_findObjectByAttr_AttrEmpty Object name attribute 'base-connector' "
            "cannot be empty.");
}

}  // namespace
}  // namespace qln::test
