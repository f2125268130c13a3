/*
 * Declares the attributes of a parameter definition and, at initialisation, reads them into a
 * scratch CAudioParamInfo in a fixed order: layout, flags, names, converters, ranges, state names,
 * switches and defaults. Each step that can fail returns through QLN_TRY, so paramInfo is replaced
 * only after every step succeeded. The order matters: converters are resolved before the ranges
 * are converted through them, and the defaults take their layout from the element size, data type
 * and single flags read earlier.
 */
#include "Audio/CAudioParamDef.h"

#include <string>

namespace qln {

void CAudioParamDef::declare(CClassDecl& declaration) {
  CObject::declare(declaration);
  const std::string empty;
  const std::string off = CAttrValue::kFalse;
  declaration.addAttrs(
      {kAttrElementSize, kAttrConverter, kAttrMinValues, kAttrMaxValues, kAttrDefValues});
  // k starts at 1 because element 0 uses the plain converter attribute; with kDeclaredConverters 4
  // this declares converter2, converter3 and converter4.
  for (std::int32_t k = 1; k < kDeclaredConverters; ++k) {
    declaration.addAttr(kAttrConverter + std::to_string(k + 1), empty);
  }
  for (const char* name : {kAttrDataType, kAttrVisualName, kAttrParamRegistry, kAttrStateNames,
                           kAttrSwitchValues, kAttrSwitchNames}) {
    declaration.addAttr(name, empty);
  }
  // Flag attributes default to CAttrValue::kFalse, text attributes to the empty string.
  for (const char* name : {kAttrIsSingleGroup, kAttrIsSingleElement, kAttrIsPersistent,
                           kAttrIsStorable, kAttrIsGlobal}) {
    declaration.addAttr(name, off);
  }
}

CErrorPtr CAudioParamDef::init() {
  QLN_TRY(CObject::init());
  CAudioParamInfo read;
  // The layout comes first: readConverters sizes the element list from elementSize.
  QLN_TRY(readLayout(read));
  readFlags(read);
  read.visualName = getAttr(kAttrVisualName);
  read.name = name();
  read.registryName = getAttr(kAttrParamRegistry);
  // Converters are resolved before the ranges because parseMinMaxValues converts the min and max
  // texts through each element's converter.
  QLN_TRY(readConverters(read));
  QLN_TRY(read.parseMinMaxValues(getAttr(kAttrMinValues), getAttr(kAttrMaxValues)));
  QLN_TRY(read.parseStateNames(*this, getAttr(kAttrStateNames)));
  read.parseSwitches(getAttr(kAttrSwitchValues), getAttr(kAttrSwitchNames));
  // Defaults last: their storage layout takes elementSize, dataType and the single flags set
  // above.
  QLN_TRY(readDefaults(read));
  paramInfo = std::move(read);
  return nullptr;
}

CErrorPtr CAudioParamDef::readLayout(CAudioParamInfo& read) const {
  read.elementSize = getAttrInt(kAttrElementSize);
  // A size below 1 is refused before anything is sized from it; the error quotes the attribute's
  // text.
  if (read.elementSize < 1) return QLN_ERROR(kMsgInvalidElementSize, getAttr(kAttrElementSize));
  const std::string type = getAttr(kAttrDataType);
  // Any data-type other than "string" or "raw", an empty one included, gives float.
  read.dataType = type == kDataTypeString ? CAudioParamDataType::kString
                  : type == kDataTypeRaw  ? CAudioParamDataType::kRaw
                                          : CAudioParamDataType::kFloat;
  // String and raw parameters hold one value per element: data-type "string" with element-size 2
  // fails.
  if (read.dataType != CAudioParamDataType::kFloat && read.elementSize > 1) {
    return QLN_ERROR(kMsgElementSizeStr, getAttr(kAttrElementSize));
  }
  return nullptr;
}

// A persistent parameter is never storable, and one that is storable or
// persistent is always global.
void CAudioParamDef::readFlags(CAudioParamInfo& read) const {
  read.isSingleGroup = getAttrBool(kAttrIsSingleGroup);
  read.isSingleElement = getAttrBool(kAttrIsSingleElement);
  read.isPersistent = getAttrBool(kAttrIsPersistent);
  read.isStorable = !read.isPersistent && getAttrBool(kAttrIsStorable);
  // Example: is-persistent true with is-global false still gives isGlobal true.
  read.isGlobal = read.isStorable || read.isPersistent || getAttrBool(kAttrIsGlobal);
}

CErrorPtr CAudioParamDef::readConverters(CAudioParamInfo& read) {
  // assign drops earlier entries, so the list holds exactly elementSize fresh entries before the
  // names are filled in.
  read.elements.assign(static_cast<std::size_t>(read.elementSize), CAudioParamElementInfo());
  for (std::int32_t k = 0; k < read.elementSize; ++k) {
    // Element 0 reads "converter", element 1 "converter2", element 2 "converter3".
    const std::string attribute = k == 0 ? kAttrConverter : kAttrConverter + std::to_string(k + 1);
    read.elements[static_cast<std::size_t>(k)].converterName = getAttr(attribute);
  }
  QLN_TRY(read.parseConverterNames(*this));
  return nullptr;
}

CErrorPtr CAudioParamDef::readDefaults(CAudioParamInfo& read) const {
  const std::string text = getAttr(kAttrDefValues);
  // An empty def-values text is refused, so every definition declares its defaults.
  if (text.empty()) return QLN_ERROR(kMsgNoDefValues);
  // The defaults storage is emptied and shaped by the fields read so far before the text is parsed
  // into it.
  read.resetDefaultsLayout();
  QLN_TRY(read.defaults.parseDefValues(text, read));
  return nullptr;
}

}  // namespace qln
