/*
 * Publishes the tree's outermost root under a numeric token, runs client messages on the attached
 * base and hands the base over between owners. A process-wide table maps tokens to live
 * connectors. init publishes once and writes the token into the root's kAttrRootPtr, publishedRoot
 * turns that text back into a root, and the destructor withdraws the token. processClientData,
 * attachBase and detachBase all take processLock, so a base cannot be swapped while a message runs
 * on it.
 */
#include "Other/CParamInterfaceBaseConnector.h"

#include <charconv>
#include <map>
#include <string>

#include "Other/CParamInterfaceBase.h"

namespace qln {

namespace {

// Steps from each root to its parent's root until a root has no parent, so the result is the
// topmost root the object hangs under at the moment of the call.
CObject& outermostRoot(CObject& object) {
  CObject* top = object.root();
  while (top->parent()) top = top->parent()->root();
  return *top;
}

// The live base connectors, by token; a token stands for the root its
// connector lies under when asked (a template's objects are initialised
// before their tree is attached to the instance root). Tokens are never
// reused, so a stale attribute value finds nothing.
class CPublishedRoots {
 public:
  static CPublishedRoots& instance() {
    static CPublishedRoots roots;
    return roots;
  }

  std::uint32_t publish(CObject& connector) {
    std::lock_guard hold(lock);
    // Pre-increment makes the first token 1, so 0 stays free as the "not published" value.
    roots[++lastToken] = &connector;
    return lastToken;
  }
  void withdraw(std::uint32_t token) {
    std::lock_guard hold(lock);
    roots.erase(token);
  }
  CObject* find(std::uint32_t token) {
    std::lock_guard hold(lock);
    const auto found = roots.find(token);
    // The root is worked out at lookup time, not at publish time, so a tree attached under another
    // root after init reports that outer root.
    return found != roots.end() ? &outermostRoot(*found->second) : nullptr;
  }

 private:
  std::mutex lock;
  std::map<std::uint32_t, CObject*> roots;
  std::uint32_t lastToken = 0;
};


}  // namespace

CParamInterfaceBaseConnector::CParamInterfaceBaseConnector() = default;

CParamInterfaceBaseConnector::~CParamInterfaceBaseConnector() {
  if (publishedToken != 0) CPublishedRoots::instance().withdraw(publishedToken);
  // The pointer is cleared before the base is told, so only one of this destructor and a
  // concurrent attachBase gets the old base to notify.
  if (CParamInterfaceBase* attached = attachedBase.exchange(nullptr)) {
    attached->onConnectorGone(*this);
  }
}

CErrorPtr CParamInterfaceBaseConnector::init() {
  QLN_TRY(CObject::init());
  CObject& top = outermostRoot(*this);
  // A repeated init keeps the first token and only writes the attribute again.
  if (publishedToken == 0) publishedToken = CPublishedRoots::instance().publish(*this);
  QLN_TRY(top.setAttr(kAttrRootPtr, std::to_string(publishedToken)));
  return nullptr;
}

CErrorPtr CParamInterfaceBaseConnector::processClientData(const void* buffer, std::size_t size,
                                                          std::uint32_t client) {
  // The lock is held for the whole message, so attachBase and detachBase wait until it finishes.
  std::lock_guard hold(processLock);
  CParamInterfaceBase* target = attachedBase.load();
  if (!target) return QLN_ERROR(kMsgNoBaseObject);
  QLN_TRY(target->executeClientMessage(buffer, size, client));
  return nullptr;
}

void CParamInterfaceBaseConnector::attachBase(CParamInterfaceBase& base) {
  CParamInterfaceBase* previous = nullptr;
  {
    std::lock_guard hold(processLock);
    previous = attachedBase.exchange(&base);
  }
  // The old base is told outside the lock; attaching the same base again tells nobody.
  if (previous && previous != &base) previous->onConnectorGone(*this);
}

void CParamInterfaceBaseConnector::detachBase(CParamInterfaceBase& base) {
  std::lock_guard hold(processLock);
  CParamInterfaceBase* expected = &base;
  // Compare-exchange leaves another base attached if one replaced `base` in the meantime.
  attachedBase.compare_exchange_strong(expected, nullptr);
}

CObject* CParamInterfaceBaseConnector::publishedRoot(std::string_view token) {
  std::uint32_t value = 0;
  const auto [end, status] = std::from_chars(token.data(), token.data() + token.size(), value);
  // Rejects an empty token, partial parses such as "12x", and 0, which publish never hands out.
  if (status != std::errc() || end != token.data() + token.size() || value == 0) return nullptr;
  return CPublishedRoots::instance().find(value);
}

}  // namespace qln
