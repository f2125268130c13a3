#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>

#include "Core/CPoolAllocator.h"
#include "Other/CParamInterfaceBaseConnector.h"

namespace qln {

// The in-process base connector (tag
// "other:param-interface-base-connector-uni"): one queue of messages per
// attached client connector, which the client connector drains from its
// timer on the editor thread.
class CParamInterfaceBaseConnectorUni : public CParamInterfaceBaseConnector {
 public:
  static constexpr const char* kTag = "other:param-interface-base-connector-uni";

  CParamInterfaceBaseConnectorUni();
  // Tells every attached client connector that the connector is gone.
  ~CParamInterfaceBaseConnectorUni() override;

  static void declare(CClassDecl& declaration);

  // A broadcast walks the clients in ascending number: every client but the
  // last gets a copy, the last one `message` itself.
  CErrorPtr sendToClient(std::uint32_t client, CParamInterfaceMessage&& message) override;
  // The smallest free number from 1 on.
  CErrorPtr attachClient(CParamInterfaceClientConnector& connector,
                         std::uint32_t& clientNumber) override;
  void detachClient(CParamInterfaceClientConnector& connector) override;
  bool popMessage(std::uint32_t client, CParamInterfaceMessage& message) override;

  // Messages waiting for `client`. [any thread]
  std::size_t queuedCount(std::uint32_t client) const;

 private:
  using CQueue = std::deque<CParamInterfaceMessage, CPoolAllocator<CParamInterfaceMessage>>;
  struct CClient {
    CParamInterfaceClientConnector* connector = nullptr;
    CQueue queue;
  };

  mutable std::mutex queueLock;
  std::map<std::uint32_t, CClient> clients;
};

}  // namespace qln
