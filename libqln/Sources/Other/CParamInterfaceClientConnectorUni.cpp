/*
 * Implements the in-process connector. init finds the base connector, either under a root that a
 * base connector publishes or in the connector's own tree. It attaches to it for a client number,
 * then creates a timer child whose ticks pull this client's queued messages from the base
 * connector. Outgoing messages go straight to the base connector's processClientData with that
 * number. The pointer is cleared when the base connector reports it is gone; after that, sending
 * fails and ticks deliver nothing.
 */
#include "Other/CParamInterfaceClientConnectorUni.h"

#include <string>

#include "Core/CDataNode.h"
#include "Core/CTimerQueued.h"
#include "Other/CParamInterfaceBaseConnector.h"

namespace qln {

namespace {

// The root published by a base connector, looked for on this object's root
// and on the roots that enclose it; null when none carries the attribute.
CObject* publishedRootAbove(CObject& object) {
  // Each step moves from a root to its parent's root, so nested trees are searched outward until a
  // root has no parent.
  for (CObject* top = object.root(); top; top = top->parent() ? top->parent()->root() : nullptr) {
    if (top->hasAttr(CParamInterfaceBaseConnector::kAttrRootPtr)) {
      return CParamInterfaceBaseConnector::publishedRoot(
          top->getAttr(CParamInterfaceBaseConnector::kAttrRootPtr));
    }
  }
  return nullptr;
}

}  // namespace

CParamInterfaceClientConnectorUni::CParamInterfaceClientConnectorUni() = default;

CParamInterfaceClientConnectorUni::~CParamInterfaceClientConnectorUni() {
  if (connector) connector->detachClient(*this);
}

void CParamInterfaceClientConnectorUni::declare(CClassDecl& declaration) {
  CParamInterfaceClientConnector::declare(declaration);
  declaration.addAttrMethod<&CParamInterfaceClientConnectorUni::setFps>(kAttrFps, QLN_HERE);
  declaration.addEventMethod<&CParamInterfaceClientConnectorUni::onTimer>(kEventOnTimer);
}

CErrorPtr CParamInterfaceClientConnectorUni::init() {
  QLN_TRY(CParamInterfaceClientConnector::init());
  QLN_TRY(resolveBaseConnector());
  std::uint32_t attached = 0;
  QLN_TRY(connector->attachClient(*this, attached));
  // The number is stored before the timer exists, so every message sent or popped afterwards
  // carries it.
  setClientNumber(attached);
  QLN_TRY(createTimer());
  return nullptr;
}

CErrorPtr CParamInterfaceClientConnectorUni::resolveBaseConnector() {
  CObject* published = publishedRootAbove(*this);
  if (!published) {
    // Without a published root, the attribute is resolved by findObjectByAttr within the
    // connector's own tree.
    QLN_TRY(findObjectByAttr(kAttrBaseConnector, connector));
    return nullptr;
  }
  const std::string path = getAttr(kAttrBaseConnector);
  if (path.empty()) return QLN_ERROR(kMsgAttrEmpty, kAttrBaseConnector);
  CObject* found = published->findObject(path);
  if (!found) return QLN_ERROR(kMsgAttrFindError, kAttrBaseConnector, path, published->fullName());
  connector = dynamic_cast<CParamInterfaceBaseConnector*>(found);
  if (!connector) {
    return QLN_ERROR(kMsgAttrCastError, kAttrBaseConnector, path, found->fullName());
  }
  return nullptr;
}

CErrorPtr CParamInterfaceClientConnectorUni::createTimer() {
  QLN_TRY(CTimerQueued::createChildOf(*this, kTimerName, kEventOnTimer, deliveryTimer));
  return nullptr;
}

CErrorPtr CParamInterfaceClientConnectorUni::setFps(std::string_view value) {
  // While no timer exists yet, the value is ignored without error.
  if (deliveryTimer) QLN_TRY(deliveryTimer->setAttr(CTimerQueued::kAttrFps, value));
  return nullptr;
}

CErrorPtr CParamInterfaceClientConnectorUni::sendToBase(const CParamInterfaceMessage& message) {
  if (!connector) return QLN_ERROR(kMsgNoBaseConnector, fullName());
  QLN_TRY(connector->processClientData(message.data(), message.size(), clientNumber()));
  return nullptr;
}

void CParamInterfaceClientConnectorUni::onBaseConnectorGone(CParamInterfaceBaseConnector& gone) {
  if (connector == &gone) connector = nullptr;
}

void CParamInterfaceClientConnectorUni::deliverQueued() {
  CParamInterfaceMessage message;
  // Messages are handed over and executed one at a time, and a failed event is reported while the
  // loop goes on. The loop ends when the base connector has nothing queued for this client or is
  // gone.
  while (connector && connector->popMessage(clientNumber(), message)) {
    appendPending(std::move(message));
    CEventParams params;
    runEvent(kEventProcessBaseDataProxy, params).report();
  }
}

CErrorPtr CParamInterfaceClientConnectorUni::onTimer(CEventParams&, CObject*) {
  deliverQueued();
  return nullptr;
}

}  // namespace qln
