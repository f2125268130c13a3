/*
 * Mirrors one attribute of this object from a key in an application-data store. init() binds the
 * store, key and default, starts the listener and applies the stored value. A store change reaches
 * onStoreChanged, which runs the `update` event, whose handler applies the value again. setValue()
 * writes to the store and then applies the value itself.
 */
#include "Core/CSharedAttribute.h"

#include "Core/CApplication.h"

namespace qln {

// The listener calls onStoreChanged on this object.
CSharedAttribute::CSharedAttribute() : listener(*this, &CSharedAttribute::onStoreChanged) {}

void CSharedAttribute::declare(CClassDecl& declaration) {
  CObject::declare(declaration);
  declaration.addEventMethod<&CSharedAttribute::onUpdate>(kEventUpdate);
}

CErrorPtr CSharedAttribute::init() {
  QLN_TRY(CObject::init());
  const std::string storageType = getAttr(kAttrStorageType);
  CApplication* application = CApplication::instance();
  // A missing application and an unknown storage type both fail with the storage-type message.
  store = application ? application->appData(storageType) : nullptr;
  if (!store) return QLN_ERROR(kMsgInvalidStorageType, storageType);
  mirroredAttribute = getAttr(kAttrAttribute);
  if (mirroredAttribute.empty()) return QLN_ERROR(kMsgNoAttribute);

  storeKey = getAttr(kAttrDataName);
  // With full name "panel" and attribute "gain", the key becomes "panel:gain".
  if (storeKey.empty()) storeKey = fullName() + ":" + mirroredAttribute;
  defaultValue = getAttr(kAttrDefValue);
  listener.listen(*store, storeKey);
  QLN_TRY(applyStoredValue());
  return nullptr;
}

std::string CSharedAttribute::value() const {
  if (!store) return defaultValue;
  return store->value(storeKey).value_or(defaultValue);
}

CErrorPtr CSharedAttribute::setValue(std::string_view newValue) {
  if (!store) return QLN_ERROR(kMsgNotInitialised, fullName());
  QLN_TRY(store->setValue(storeKey, newValue));
  // A store that already held the value tells no one; the mirror follows anyway.
  QLN_TRY(applyStoredValue());
  return nullptr;
}

CErrorPtr CSharedAttribute::applyStoredValue() {
  const std::string current = value();
  // The write is skipped only when the attribute exists and already holds the value. An absent
  // attribute is always set, even when getAttr's result matches.
  if (getAttr(mirroredAttribute) == current && hasAttr(mirroredAttribute)) return nullptr;
  QLN_TRY(setAttr(mirroredAttribute, current));
  return nullptr;
}

CErrorPtr CSharedAttribute::onUpdate(CEventParams&, CObject*) {
  QLN_TRY(applyStoredValue());
  return nullptr;
}

void CSharedAttribute::onStoreChanged(CAppData&, std::string_view) {
  CEventParams params;
  // Routed through the update event rather than applied here. There is no caller to return an
  // error to, so it is reported.
  runEvent(kEventUpdate, params).report();
}

}  // namespace qln
