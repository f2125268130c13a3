/*
 * Implements the connector's shared half: engine messages enter the pending list from any thread
 * under pendingLock, and the processing event drains that list into the attached client. Messages
 * are taken out in one swap, so they run with pendingLock released.
 */
#include "Other/CParamInterfaceClientConnector.h"

#include <utility>

#include "Other/CParamInterfaceClient.h"

namespace qln {

CParamInterfaceClientConnector::CParamInterfaceClientConnector() = default;

CParamInterfaceClientConnector::~CParamInterfaceClientConnector() {
  // The client holds a raw pointer to this connector, so it has to learn of the destruction before
  // that pointer dangles.
  if (attachedClient) attachedClient->onConnectorGone(*this);
}

void CParamInterfaceClientConnector::declare(CClassDecl& declaration) {
  CObject::declare(declaration);
  declaration.addEventMethod<&CParamInterfaceClientConnector::onProcessBaseData>(
      kEventProcessBaseDataProxy);
  declaration.addEventMethod<&CParamInterfaceClientConnector::onProcessBaseData>(
      kEventProcessBaseData);
}

void CParamInterfaceClientConnector::attachClient(CParamInterfaceClient* client) {
  attachedClient = client;
}

void CParamInterfaceClientConnector::appendPending(CParamInterfaceMessage&& message) {
  std::lock_guard hold(pendingLock);
  pending.push_back(std::move(message));
}

std::size_t CParamInterfaceClientConnector::pendingCount() const {
  std::lock_guard hold(pendingLock);
  return pending.size();
}

CErrorPtr CParamInterfaceClientConnector::onProcessBaseData(CEventParams&, CObject*) {
  CPendingList batch;
  {
    std::lock_guard hold(pendingLock);
    // Swapping takes the whole list at once, so messages appended while this batch executes wait
    // for the next event instead of joining this pass.
    batch.swap(pending);
  }
  if (batch.empty()) return nullptr;
  if (!attachedClient) return QLN_ERROR(kMsgNoClientObject);
  for (const CParamInterfaceMessage& message : batch) {
    QLN_TRY(attachedClient->executeBaseMessage(message.data(), message.size()));
  }
  return nullptr;
}

}  // namespace qln
