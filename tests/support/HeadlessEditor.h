#pragma once

#include <memory>
#include <stdexcept>
#include <string>

#include "Audio/CAudioWrapper.h"
#include "Core/CDataNode.h"
#include "Core/CObject.h"
#include "Other/CAudioInterfaceClient.h"
#include "Other/CParamInterfaceBaseConnector.h"
#include "Other/CParamInterfaceClientConnectorUni.h"
#include "support/GraphSetup.h"
#include "support/TimerFixture.h"

namespace qln::test {

// What the editor will be, without a window: an editor tree of its own
// carrying the engine's published root, with a client connector to the
// instance's base connector and an audio client. Its timer never fires by
// itself; deliver() does what one tick does. [editor thread]
class HeadlessEditor {
 public:
  explicit HeadlessEditor(const CAudioWrapper& wrapper) {
    previousTimers = CTimerQueued::setWindowTimerSource(&timers);
    // As the binding hands it over: the token the engine's base connector
    // published on the tree it was initialised in.
    const CObject* carrier = wrapper.pluginObject();
    while (!carrier->hasAttr(CParamInterfaceBaseConnector::kAttrRootPtr) && carrier->parent()) {
      carrier = carrier->parent();
    }
    check(editor->setAttr(CParamInterfaceBaseConnector::kAttrRootPtr,
                          carrier->getAttr(CParamInterfaceBaseConnector::kAttrRootPtr)));
    CDataNode connectorNode(CParamInterfaceClientConnectorUni::kTag, "interface-client-connector");
    connectorNode.attr(CParamInterfaceClientConnectorUni::kAttrBaseConnector,
                       "plugin.interface-base-connector");
    clientConnector = &dynamic_cast<CParamInterfaceClientConnectorUni&>(build(connectorNode));
    CDataNode clientNode(CAudioInterfaceClient::kTag, "interface-client");
    clientNode.attr(CParamInterfaceClient::kAttrClientConnector, "^interface-client-connector");
    audioClient = &dynamic_cast<CAudioInterfaceClient&>(build(clientNode));
  }
  ~HeadlessEditor() {
    editor.reset();
    CTimerQueued::setWindowTimerSource(previousTimers);
  }
  HeadlessEditor(const HeadlessEditor&) = delete;
  HeadlessEditor& operator=(const HeadlessEditor&) = delete;

  CAudioInterfaceClient& client() { return *audioClient; }
  // Runs every message the engine queued for this editor.
  void deliver() { clientConnector->deliverQueued(); }

 private:
  CObject& build(const CDataNode& node) {
    CObject* created = nullptr;
    check(editor->createChild(node, &created));
    check(created->initialize());
    return *created;
  }

  CFakeTimerSource timers;
  CPeriodicTimerSource* previousTimers = nullptr;
  CObjectPtr editor = std::make_unique<CObject>();
  CParamInterfaceClientConnectorUni* clientConnector = nullptr;
  CAudioInterfaceClient* audioClient = nullptr;
};

}  // namespace qln::test
