#pragma once

#include "Core/CError.h"
#include "Core/CObject.h"

namespace qln {

// Lets an owner (any class) hear about changes of objects it watches: the
// listener becomes their owner-notification target and forwards each
// notification to a member function of the owner. An owner keeps one
// listener per kind of change, as a member, so it outlives the notifications
// it receives; watched objects must drop it (or be released) before it dies.
template <class TOwner>
class COwnedUpdateListener : public CObject {
 public:
  using CMethod = CErrorPtr (TOwner::*)(CObject& changed);

  COwnedUpdateListener(TOwner& listeningOwner, CMethod ownerMethod)
      : owningObject(listeningOwner), method(ownerMethod) {}

  // Makes this listener the owner-notification target of `watched`.
  void watch(CObject& watched) { watched.setOwnerNotificationTarget(this); }

  CErrorPtr onOwnerNotification(CObject& changed) override {
    QLN_TRY((owningObject.*method)(changed));
    return nullptr;
  }

 private:
  TOwner& owningObject;
  CMethod method;
};

}  // namespace qln
