/*
 * Forwards an event of one object to an event handler of another. connect creates a handler owned
 * by this bridge and subscribes it to the source event; when the source notifies, forward passes
 * the same params and sender to the target's handleEvent.
 */
#include "Core/CObjectEventBridge.h"

namespace qln {

CObjectEventBridgeHandler::CObjectEventBridgeHandler(CObject& forwardTarget,
                                                     std::string forwardEvent)
    : target(forwardTarget), targetEvent(std::move(forwardEvent)) {
  // Created in code, not from a tag, so the declaration is set here; without it listenObject finds
  // no forward handler and returns 0.
  setClassDecl(declaration());
}

void CObjectEventBridgeHandler::declare(CClassDecl& decl) {
  CObject::declare(decl);
  // Needs a sender, so running forward directly with runEvent fails.
  decl.addEventMethod<&CObjectEventBridgeHandler::forward>(kEventForward,
                                                           CClassDecl::kEventNeedsSender);
}

const CClassDecl& CObjectEventBridgeHandler::declaration() {
  // Never destroyed, like the plain declaration.
  static const CClassDecl* built = [] {
    auto* decl = new CClassDecl();
    declare(*decl);
    return decl;
  }();
  return *built;
}

CErrorPtr CObjectEventBridgeHandler::forward(CEventParams& params, CObject* sender) {
  QLN_TRY(target.handleEvent(targetEvent, params, sender));
  return nullptr;
}

void CObjectEventBridge::connect(CObject& source, std::string_view sourceEvent, CObject& target,
                                 std::string targetEvent) {
  // The bridge owns each handler, and its subscription ends when the handler is destroyed.
  auto& handler = handlers.emplace_back(
      std::make_unique<CObjectEventBridgeHandler>(target, std::move(targetEvent)));
  CObject::listenObject(source, sourceEvent, *handler, CObjectEventBridgeHandler::kEventForward);
}

}  // namespace qln
