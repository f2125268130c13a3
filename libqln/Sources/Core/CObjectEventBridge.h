#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Core/CClassDecl.h"
#include "Core/CError.h"
#include "Core/CObject.h"

namespace qln {

// Listens to one event of a source object and runs an event of a target
// object with the source as its sender, so the target can act on the object
// the event came from (a parent's `release-child-bridged` releases the child
// that asked for it). Lives outside any tree, owned by a CObjectEventBridge.
class CObjectEventBridgeHandler : public CObject {
 public:
  // The event handler the bridge subscribes with.
  static constexpr const char* kEventForward = "forward";

  CObjectEventBridgeHandler(CObject& forwardTarget, std::string forwardEvent);

  static void declare(CClassDecl& decl);
  static const CClassDecl& declaration();

 private:
  CErrorPtr forward(CEventParams& params, CObject* sender);

  CObject& target;
  std::string targetEvent;
};

// Event forwarding between objects: each connection forwards an event of a
// source to an event of a target. Usually a member of the target, which then
// outlives the connections; a connection ends when its source is released or
// the bridge is destroyed.
class CObjectEventBridge {
 public:
  CObjectEventBridge() = default;
  CObjectEventBridge(const CObjectEventBridge&) = delete;
  CObjectEventBridge& operator=(const CObjectEventBridge&) = delete;

  // From now on, `sourceEvent` notified by `source` runs `targetEvent` of
  // `target` with `source` as sender and the notification's parameters.
  void connect(CObject& source, std::string_view sourceEvent, CObject& target,
               std::string targetEvent);

 private:
  std::vector<std::unique_ptr<CObjectEventBridgeHandler>> handlers;
};

}  // namespace qln
