#pragma once

#include <string>
#include <string_view>

#include "Core/CAppData.h"

namespace qln {

// Lets an owner hear about changes of one application-data key: forwards
// each change to a member function of the owner. It registers itself with
// the store and unregisters when destroyed, so an owner keeps it as a member.
template <class TOwner>
class CAppDataListener : public CAppData::CListener {
 public:
  using CMethod = void (TOwner::*)(CAppData& store, std::string_view key);

  CAppDataListener(TOwner& listeningOwner, CMethod ownerMethod)
      : owningObject(listeningOwner), method(ownerMethod) {}
  ~CAppDataListener() override { stop(); }
  CAppDataListener(const CAppDataListener&) = delete;
  CAppDataListener& operator=(const CAppDataListener&) = delete;

  // Starts listening to `key` of `store`, ending an earlier subscription.
  void listen(CAppData& newStore, std::string_view key) {
    stop();
    store = &newStore;
    store->addListener(key, *this);
  }
  void stop() {
    if (store) store->removeListener(*this);
    store = nullptr;
  }

  void onAppDataChanged(CAppData& changed, std::string_view key) override {
    (owningObject.*method)(changed, key);
  }

 private:
  TOwner& owningObject;
  CMethod method;
  CAppData* store = nullptr;
};

}  // namespace qln
