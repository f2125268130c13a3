#pragma once

#include <cstdint>
#include <list>
#include <mutex>

#include "Core/CObject.h"
#include "Core/CPoolAllocator.h"
#include "Other/CParamInterfaceMessage.h"

namespace qln {

class CParamInterfaceBaseConnector;
class CParamInterfaceClient;

// The editor-side transport of the parameter interface: sends the client's
// messages to the engine and executes the engine's messages on the client.
// Engine messages collect in a pending list under the connector's own lock;
// the event "process-base-data-proxy" (or "process-base-data") takes the
// whole list and executes it on the client with the client's lock held, the
// connector's lock released. [editor thread] unless tagged otherwise.
class CParamInterfaceClientConnector : public CObject {
 public:
  static constexpr const char* kEventProcessBaseDataProxy = "process-base-data-proxy";
  static constexpr const char* kEventProcessBaseData = "process-base-data";

  static constexpr const char* kMsgNoClientObject =
      "@qlnstr_CParamInterfaceClientConnector_onProcessBaseData_NoClientObject No client object "
      "defined.";
  static constexpr const char* kMsgNoBaseConnector =
      "@qlnstr_CParamInterfaceClientConnector_sendToBase_NoBaseConnector Client connector '%1' is "
      "not attached to a base connector.";

  CParamInterfaceClientConnector();
  // Tells the attached client that the connector is gone.
  ~CParamInterfaceClientConnector() override;

  static void declare(CClassDecl& declaration);

  // Executes `message` on the engine's base, synchronously.
  virtual CErrorPtr sendToBase(const CParamInterfaceMessage& message) = 0;
  // The number the base connector gave this connector; 0 while unattached.
  std::uint32_t clientNumber() const { return number; }

  // The client that executes engine messages; null detaches it.
  void attachClient(CParamInterfaceClient* client);
  CParamInterfaceClient* client() const { return attachedClient; }

  // Appends an engine message to the pending list. [any thread]
  void appendPending(CParamInterfaceMessage&& message);
  // Messages waiting in the pending list. [any thread]
  std::size_t pendingCount() const;

  // The base connector was destroyed: nothing more is sent or received.
  virtual void onBaseConnectorGone(CParamInterfaceBaseConnector& gone) = 0;

 protected:
  void setClientNumber(std::uint32_t newNumber) { number = newNumber; }

 private:
  using CPendingList = std::list<CParamInterfaceMessage, CPoolAllocator<CParamInterfaceMessage>>;

  // Executes every pending message on the client; the first failure ends the
  // batch and the messages after it are dropped.
  CErrorPtr onProcessBaseData(CEventParams& params, CObject* sender);

  mutable std::mutex pendingLock;
  CPendingList pending;
  CParamInterfaceClient* attachedClient = nullptr;
  std::uint32_t number = 0;
};

}  // namespace qln
