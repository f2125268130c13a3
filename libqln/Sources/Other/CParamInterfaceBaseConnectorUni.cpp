/*
 * Keeps one pool-allocated queue per client number in an ordered map under queueLock. sendToClient
 * appends to a queue and popMessage takes from its front, while attachClient and detachClient add
 * and remove map entries. No client connector is called while queueLock is held: the destructor
 * swaps the whole map out before telling each connector, and detachClient frees the dropped queue
 * after unlocking.
 */
#include "Other/CParamInterfaceBaseConnectorUni.h"

#include <iterator>
#include <utility>

#include "Other/CParamInterfaceClientConnector.h"

namespace qln {

CParamInterfaceBaseConnectorUni::CParamInterfaceBaseConnectorUni() = default;

CParamInterfaceBaseConnectorUni::~CParamInterfaceBaseConnectorUni() {
  // The map is emptied under the lock first, so a client connector that calls back during
  // onBaseConnectorGone finds no clients.
  std::map<std::uint32_t, CClient> gone;
  {
    std::lock_guard hold(queueLock);
    gone.swap(clients);
  }
  for (auto& [number, client] : gone) client.connector->onBaseConnectorGone(*this);
}

void CParamInterfaceBaseConnectorUni::declare(CClassDecl& declaration) {
  CParamInterfaceBaseConnector::declare(declaration);
  declaration.addNoAttrs();
}

CErrorPtr CParamInterfaceBaseConnectorUni::sendToClient(std::uint32_t client,
                                                        CParamInterfaceMessage&& message) {
  std::lock_guard hold(queueLock);
  // A message for a client number that is not attached is discarded and still reports success.
  if (client != kAllClients) {
    const auto found = clients.find(client);
    if (found != clients.end()) found->second.queue.push_back(std::move(message));
    return nullptr;
  }
  if (clients.empty()) return nullptr;
  // With clients 1, 2 and 5, clients 1 and 2 get copies and 5 gets the original. If a copy fails,
  // the earlier clients keep theirs and the rest get nothing.
  const auto last = std::prev(clients.end());
  for (auto it = clients.begin(); it != last; ++it) {
    CParamInterfaceMessage copy;
    QLN_TRY(message.copyTo(copy));
    it->second.queue.push_back(std::move(copy));
  }
  last->second.queue.push_back(std::move(message));
  return nullptr;
}

CErrorPtr CParamInterfaceBaseConnectorUni::attachClient(CParamInterfaceClientConnector& connector,
                                                        std::uint32_t& clientNumber) {
  std::lock_guard hold(queueLock);
  // The map is ordered, so the first gap gives the smallest free number. With 1, 2 and 4 attached
  // the loop stops at 4 and picks 3. With 1..65535 taken, free reaches 65536 and the call fails.
  std::uint32_t free = 1;
  for (const auto& [number, client] : clients) {
    if (number != free) break;
    ++free;
  }
  if (free > kMaxClientNumber) return QLN_ERROR(kMsgTooManyClients, connector.fullName());
  clients[free].connector = &connector;
  clientNumber = free;
  return nullptr;
}

void CParamInterfaceBaseConnectorUni::detachClient(CParamInterfaceClientConnector& connector) {
  // The dropped messages are freed after the lock is released.
  CQueue dropped;
  {
    std::lock_guard hold(queueLock);
    // The search goes by connector pointer because the caller gives no number; only the first
    // matching entry is removed.
    for (auto it = clients.begin(); it != clients.end(); ++it) {
      if (it->second.connector != &connector) continue;
      dropped.swap(it->second.queue);
      clients.erase(it);
      break;
    }
  }
}

bool CParamInterfaceBaseConnectorUni::popMessage(std::uint32_t client,
                                                 CParamInterfaceMessage& message) {
  std::lock_guard hold(queueLock);
  const auto found = clients.find(client);
  if (found == clients.end() || found->second.queue.empty()) return false;
  // Taking from the front keeps each client's messages in the order they were sent.
  message = std::move(found->second.queue.front());
  found->second.queue.pop_front();
  return true;
}

std::size_t CParamInterfaceBaseConnectorUni::queuedCount(std::uint32_t client) const {
  std::lock_guard hold(queueLock);
  const auto found = clients.find(client);
  return found != clients.end() ? found->second.queue.size() : 0;
}

}  // namespace qln
