/*
 * Builds one component's description. Each field is checked against the render-field range and its
 * byte rule, and then a render procedure is stored with a snapshot of a property map this
 * descriptor made; clear() starts over.
 */
#include "PluginInterface/Host/CHostComponentDescriptor.h"

#include <algorithm>

#include "PluginInterface/AAX_Codes.h"

namespace qln {

bool CHostComponentDescriptor::CDescription::declares(CRenderField field) const {
  return std::any_of(fields.begin(), fields.end(),
                     [field](const CField& declared) { return declared.field == field; });
}

std::int32_t CHostComponentDescriptor::CDescription::property(std::uint32_t id,
                                                              std::int32_t fallback) const {
  const auto where = properties.find(id);
  return where == properties.end() ? fallback : where->second;
}

int CHostComponentDescriptor::clear() {
  current = CDescription{};
  return kResultNoError;
}

int CHostComponentDescriptor::addField(CRenderField field, std::uint32_t bytes) {
  const auto index = static_cast<std::int32_t>(field);
  if (index < 0 || index >= kRenderFieldCount || current.declares(field)) {
    return kResultInvalidArgument;
  }
  const bool sized = field == CRenderField::kPrivateData;
  // Only private data carries a size, from 1 to kPrivateDataBytes (8). So kPrivateData with 4
  // bytes passes, while kBlockLength with 4 is refused.
  if (sized ? (bytes == 0 || bytes > CRenderContext::kPrivateDataBytes) : bytes != 0) {
    return kResultInvalidArgument;
  }
  current.fields.push_back(CField{field, bytes});
  return kResultNoError;
}

int CHostComponentDescriptor::addProcessProc(CRenderProc render, AAX_IPropertyMap* properties) {
  const CHostPropertyMap* map = maps.find(properties);
  if (render == nullptr || map == nullptr) return kResultInvalidArgument;
  current.render = render;
  // The values are copied here, so properties added to the map later do not reach this component.
  current.properties = map->values();
  return kResultNoError;
}

}  // namespace qln
