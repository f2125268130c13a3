/*
 * Gathers one effect's description. Component descriptors and property maps are made and owned
 * here, and addComponent copies a finished component's description into the list. findComponent
 * later picks a component by the stem-format properties it stored.
 */
#include "PluginInterface/Host/CHostEffectDescriptor.h"

#include "PluginInterface/AAX_Codes.h"

namespace qln {

namespace {

// A property value no stem format has, so a component without the
// property never matches.
constexpr std::int32_t kNoStemFormat = -1;

}  // namespace

AAX_IComponentDescriptor* CHostEffectDescriptor::newComponentDescriptor() {
  descriptors.push_back(std::make_unique<CHostComponentDescriptor>());
  return descriptors.back().get();
}

int CHostEffectDescriptor::addComponent(AAX_IComponentDescriptor* component) {
  for (const std::unique_ptr<CHostComponentDescriptor>& owned : descriptors) {
    if (owned.get() != component) continue;
    if (owned->description().render == nullptr) return kResultInvalidArgument;
    // The description is copied at this point, so later changes through the same component
    // descriptor do not reach this entry. Adding the same descriptor twice lists it twice.
    added.push_back(owned->description());
    return kResultNoError;
  }
  return kResultInvalidArgument;
}

int CHostEffectDescriptor::addName(const char* name) {
  if (name == nullptr || *name == '\0') return kResultInvalidArgument;
  effectNames.emplace_back(name);
  return kResultNoError;
}

int CHostEffectDescriptor::addCategory(std::uint32_t bits) {
  // Category bits accumulate: adding 0x1 and then 0x4 gives 0x5.
  categoryBits |= bits;
  return kResultNoError;
}

int CHostEffectDescriptor::setProperties(AAX_IPropertyMap* properties) {
  const CHostPropertyMap* map = maps.find(properties);
  if (map == nullptr) return kResultInvalidArgument;
  effectProperties = map->values();
  return kResultNoError;
}

int CHostEffectDescriptor::setEffectParametersCreator(CCreateEffectParametersProc create) {
  if (create == nullptr) return kResultInvalidArgument;
  createParameters = create;
  return kResultNoError;
}

int CHostEffectDescriptor::setGUICreator(CCreateEffectGUIProc create) {
  if (create == nullptr) return kResultInvalidArgument;
  createGUI = create;
  return kResultNoError;
}

const CHostEffectDescriptor::CComponent* CHostEffectDescriptor::findComponent(
    std::uint32_t inputStemFormat, std::uint32_t outputStemFormat) const {
  for (const CComponent& component : added) {
    // The unsigned formats are compared as int32 against the stored values. If input 2 and output
    // 5 are requested, the first component storing exactly those wins, even when later ones match
    // too.
    if (component.property(kPropertyInputStemFormat, kNoStemFormat) ==
            static_cast<std::int32_t>(inputStemFormat) &&
        component.property(kPropertyOutputStemFormat, kNoStemFormat) ==
            static_cast<std::int32_t>(outputStemFormat)) {
      return &component;
    }
  }
  return nullptr;
}

}  // namespace qln
