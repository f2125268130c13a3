#pragma once

#include <string>
#include <string_view>

#include "Core/CAppDataListener.h"
#include "Core/CObject.h"

namespace qln {

class CAppData;
class CSharedAttribute;

// Runs a shared attribute's `update` event when its stored value changes.
using CSharedAttributeListener = CAppDataListener<CSharedAttribute>;

// Binds one attribute of itself to a value kept in an application-data store
// (tag core:shared-attribute), so a setting persists from one use of the
// plug-in to the next and is shared by every instance. The mirrored attribute
// takes the stored value at init and whenever the stored value changes; a
// new value is stored with setValue.
// Key in the store: `data-name`, or "<full-name>:<attribute>" when that is
// empty. [editor thread]
class CSharedAttribute : public CObject {
 public:
  static constexpr const char* kTag = "core:shared-attribute";
  static constexpr const char* kAttrStorageType = "storage-type";
  static constexpr const char* kAttrAttribute = "attribute";
  static constexpr const char* kAttrDataName = "data-name";
  static constexpr const char* kAttrDefValue = "def-value";
  // Re-reads the stored value into the mirrored attribute.
  static constexpr const char* kEventUpdate = "update";

  static constexpr const char* kMsgInvalidStorageType =
      "@qlnstr_CSharedAttribute_init_InvalidStorageType Invalid storage type \"%1\" specified.";
  static constexpr const char* kMsgNoAttribute =
      "@qlnstr_CSharedAttribute_init_NoAttribute No attached attribute name specified.";
  static constexpr const char* kMsgNotInitialised =
      "@qlnstr_CSharedAttribute_setValue_NotInitialised Shared attribute '%1' is not bound to a "
      "store.";

  CSharedAttribute();

  static void declare(CClassDecl& declaration);

  CErrorPtr init() override;

  // Stores `value` (every shared attribute of the same key follows).
  CErrorPtr setValue(std::string_view value);
  // The stored value, or `def-value` when the store has none.
  std::string value() const;
  const std::string& key() const { return storeKey; }

 private:
  CErrorPtr onUpdate(CEventParams& params, CObject* sender);
  void onStoreChanged(CAppData& store, std::string_view changedKey);
  CErrorPtr applyStoredValue();

  CAppData* store = nullptr;
  std::string mirroredAttribute;
  std::string storeKey;
  std::string defaultValue;
  CSharedAttributeListener listener;
};

}  // namespace qln
