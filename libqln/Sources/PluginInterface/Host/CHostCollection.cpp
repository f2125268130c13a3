/*
 * Acts as the host context during registration. The module asks it for the collection and plug-in
 * definition interfaces, takes descriptors from newDescriptor, and then adds effects that refer to
 * them. The collection owns every descriptor it made, and it lists only those added under a
 * unique, non-empty identifier.
 */
#include "PluginInterface/Host/CHostCollection.h"

#include "PluginInterface/AAX_Codes.h"

namespace qln {

int CHostCollection::queryInterface(const CInterfaceId& id, void** object) {
  if (object == nullptr) return kResultInvalidArgument;
  if (id == kInterfaceIdCollection) {
    *object = static_cast<AAX_ICollection*>(this);
    return kResultNoError;
  }
  if (id == kInterfaceIdPluginDefinition) {
    *object = static_cast<CACFUnknown*>(this);
    return kResultNoError;
  }
  // The sink is offered only when the host set one. Otherwise the lookup falls through to
  // kResultUnknownInterface, and the module's forwarder stays unattached.
  if (id == kInterfaceIdHostLogSink && logSink != nullptr) {
    *object = logSink;
    return kResultNoError;
  }
  *object = nullptr;
  return kResultUnknownInterface;
}

AAX_IEffectDescriptor* CHostCollection::newDescriptor() {
  descriptors.push_back(std::make_unique<CHostEffectDescriptor>());
  return descriptors.back().get();
}

int CHostCollection::addEffect(const char* effectId, AAX_IEffectDescriptor* descriptor) {
  // findEffect searches identifiers already added, so a second "eq" is refused even with a
  // different descriptor.
  if (effectId == nullptr || *effectId == '\0' || findEffect(effectId) != nullptr) {
    return kResultInvalidArgument;
  }
  // Matching is by address against owned descriptors, so a pointer from another collection is
  // rejected.
  for (const std::unique_ptr<CHostEffectDescriptor>& owned : descriptors) {
    if (owned.get() == descriptor) {
      added.push_back(CEffect{effectId, owned.get()});
      return kResultNoError;
    }
  }
  return kResultInvalidArgument;
}

int CHostCollection::setManufacturerName(const char* name) {
  manufacturerName = name == nullptr ? "" : name;
  return kResultNoError;
}

int CHostCollection::addPackageName(const char* name) {
  if (name == nullptr || *name == '\0') return kResultInvalidArgument;
  packages.emplace_back(name);
  return kResultNoError;
}

int CHostCollection::setPackageVersion(std::uint32_t packageVersion) {
  version = packageVersion;
  return kResultNoError;
}

const CHostEffectDescriptor* CHostCollection::findEffect(std::string_view id) const {
  for (const CEffect& effect : added) {
    if (effect.id == id) return effect.descriptor;
  }
  return nullptr;
}

}  // namespace qln
