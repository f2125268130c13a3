#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string_view>

#include "Core/CObject.h"
#include "Other/CParamInterfaceMessage.h"

namespace qln {

class CParamInterfaceBase;
class CParamInterfaceClientConnector;

// The engine-side transport of the parameter interface: executes the
// messages of the editor's clients on the attached base and carries the
// base's messages to the clients. Clients are known by their client number
// (16 bits); kAllClients addresses every attached client.
//
// The connector also publishes the outermost root of its tree under the
// attribute kAttrRootPtr of that root, as a token that a client connector in
// another tree (the editor's, which the host binding gives the same
// attribute) turns back into the root with publishedRoot() to resolve its
// `base-connector` path from there.
//
// Locks: the process lock serialises client messages (connector lock, then
// the base's lock); transports keep their queues under a separate lock that
// nothing is called under, because base messages are produced inside
// parameter changes, under parameter locks that a client message may also
// be waiting for.
class CParamInterfaceBaseConnector : public CObject {
 public:
  static constexpr std::uint32_t kAllClients = 0xFFFFFFFFu;
  // Client numbers are 1..kMaxClientNumber, so that they fit the upper half
  // of a listener id.
  static constexpr std::uint32_t kMaxClientNumber = 0xFFFFu;
  static constexpr const char* kAttrRootPtr = "BaseConnectorRootPtr";

  static constexpr const char* kMsgNoBaseObject =
      "@qlnstr_CParamInterfaceBaseConnector_processClientData_NoBaseObject No base object "
      "defined.";
  static constexpr const char* kMsgTooManyClients =
      "@qlnstr_CParamInterfaceBaseConnector_attachClient_TooManyClients No free client number "
      "left for client connector '%1'.";

  CParamInterfaceBaseConnector();
  // Detaches the base and withdraws the published root; transports tell
  // their client connectors in their own destructors.
  ~CParamInterfaceBaseConnector() override;

  // Publishes the tree's outermost root (kAttrRootPtr).
  CErrorPtr init() override;

  // Executes one client message on the base, synchronously. [editor thread]
  CErrorPtr processClientData(const void* buffer, std::size_t size, std::uint32_t client);
  // Queues `message` for `client` (kAllClients: every attached client); a
  // client that is not attached gets nothing. [any thread]
  virtual CErrorPtr sendToClient(std::uint32_t client, CParamInterfaceMessage&& message) = 0;
  // Gives `connector` a client number of its own. [editor thread]
  virtual CErrorPtr attachClient(CParamInterfaceClientConnector& connector,
                                 std::uint32_t& clientNumber) = 0;
  // Forgets `connector` and drops the messages queued for it. [editor thread]
  virtual void detachClient(CParamInterfaceClientConnector& connector) = 0;
  // Takes the oldest message queued for `client`; false when there is none.
  // [editor thread]
  virtual bool popMessage(std::uint32_t client, CParamInterfaceMessage& message) = 0;

  // The base that executes client messages; a base attached before is told
  // that it lost the connector. [host main thread]
  void attachBase(CParamInterfaceBase& base);
  // Detaches `base` if it is the attached one. [host main thread]
  void detachBase(CParamInterfaceBase& base);

  // The root published under `token` (the value of kAttrRootPtr); null when
  // its connector is gone. [any thread]
  static CObject* publishedRoot(std::string_view token);

 private:
  std::mutex processLock;
  std::atomic<CParamInterfaceBase*> attachedBase{nullptr};
  // 0 until the root is published.
  std::uint32_t publishedToken = 0;
};

}  // namespace qln
