#pragma once

#include "Audio/CAudioParamInfo.h"
#include "Core/CObject.h"

namespace qln {

// The declaration of a parameter (tag "audio:param"): its value layout,
// flags, names, converters, range, state names, switch values and default
// values, read at initialisation into its information block. Lives in the
// shared tree; read-only once initialised, so [any thread] may read info().
class CAudioParamDef : public CObject {
 public:
  static constexpr const char* kTag = "audio:param";

  static constexpr const char* kAttrElementSize = "element-size";
  static constexpr const char* kAttrDataType = "data-type";
  static constexpr const char* kAttrIsSingleGroup = "is-single-group";
  static constexpr const char* kAttrIsSingleElement = "is-single-element";
  static constexpr const char* kAttrIsPersistent = "is-persistent";
  static constexpr const char* kAttrIsStorable = "is-storable";
  static constexpr const char* kAttrIsGlobal = "is-global";
  static constexpr const char* kAttrVisualName = "visual-name";
  static constexpr const char* kAttrParamRegistry = "param-registry";
  // Element k >= 1 names its converter in "converter" followed by k + 1.
  static constexpr const char* kAttrConverter = "converter";
  // Elements whose converter attributes are declared one by one; the data
  // names no more.
  static constexpr std::int32_t kDeclaredConverters = 4;
  static constexpr const char* kAttrMinValues = "min-values";
  static constexpr const char* kAttrMaxValues = "max-values";
  static constexpr const char* kAttrStateNames = "state-names";
  static constexpr const char* kAttrSwitchValues = "switch-values";
  static constexpr const char* kAttrSwitchNames = "switch-names";
  static constexpr const char* kAttrDefValues = "def-values";

  static constexpr const char* kDataTypeString = "string";
  static constexpr const char* kDataTypeRaw = "raw";

  static constexpr const char* kMsgInvalidElementSize =
      "@qlnstr_CAudioParamDef_init_InvalidElementSize Invalid element size %1 specified.";
  static constexpr const char* kMsgElementSizeStr =
      "@qlnstr_CAudioParamDef_init_ElementSizeStr Invalid element size %1 for non-float data "
      "specified.";
  static constexpr const char* kMsgNoDefValues =
      "@qlnstr_CAudioParamDef_init_NoDefValues No default values specified.";

  static void declare(CClassDecl& declaration);

  // Reads the attributes in their fixed order; the first failure stops it
  // and leaves the previous information block in place.
  CErrorPtr init() override;

  const CAudioParamInfo& info() const { return paramInfo; }

 private:
  CErrorPtr readLayout(CAudioParamInfo& read) const;
  void readFlags(CAudioParamInfo& read) const;
  CErrorPtr readConverters(CAudioParamInfo& read);
  CErrorPtr readDefaults(CAudioParamInfo& read) const;

  CAudioParamInfo paramInfo;
};

}  // namespace qln
