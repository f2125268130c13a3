#pragma once

#include <cstdint>

#include "PluginInterface/AAX_IEffectDescriptor.h"
#include "PluginInterface/CACFUnknown.h"

namespace qln {

// What a plug-in module describes itself into when it registers: its effects
// (each under an identifier), the manufacturer, package names and version.
// The host owns it and answers kInterfaceIdCollection and
// kInterfaceIdPluginDefinition with it. [host main thread]
class AAX_ICollection : public CACFUnknown {
 public:
  // An effect descriptor owned by the collection; null when none can be made.
  virtual AAX_IEffectDescriptor* newDescriptor() = 0;
  // `descriptor` must come from newDescriptor; identifiers are unique.
  virtual int addEffect(const char* effectId, AAX_IEffectDescriptor* descriptor) = 0;
  virtual int setManufacturerName(const char* name) = 0;
  virtual int addPackageName(const char* name) = 0;
  virtual int setPackageVersion(std::uint32_t version) = 0;
};

}  // namespace qln
