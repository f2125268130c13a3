#pragma once

#include <cstdint>

#include "PluginInterface/AAX_IComponentDescriptor.h"
#include "PluginInterface/AAX_IPropertyMap.h"

namespace qln {

class AAX_IEffectGUI;
class AAX_IEffectParameters;

// The plug-in's creation procedures. The host owns what they return and
// releases it through its virtual destructor, so the module frees its own
// memory. [host main thread]
using CCreateEffectParametersProc = AAX_IEffectParameters* (*)();
using CCreateEffectGUIProc = AAX_IEffectGUI* (*)();

// One effect being described: its names, category bits, components,
// effect-wide properties and creation procedures. Owned by the host.
// [host main thread]
class AAX_IEffectDescriptor {
 public:
  virtual ~AAX_IEffectDescriptor() = default;

  // A component descriptor owned by this descriptor; null when none can be
  // made.
  virtual AAX_IComponentDescriptor* newComponentDescriptor() = 0;
  // Adds a copy of what `component` (one of this descriptor's) holds now; it
  // needs a render procedure.
  virtual int addComponent(AAX_IComponentDescriptor* component) = 0;
  virtual int addName(const char* name) = 0;
  // ORs category bits (kEffectCategories) in.
  virtual int addCategory(std::uint32_t bits) = 0;
  // A property map owned by this descriptor; null when none can be made.
  virtual AAX_IPropertyMap* newPropertyMap() = 0;
  // The effect-wide properties: a copy of `properties`, a map from this
  // descriptor's newPropertyMap.
  virtual int setProperties(AAX_IPropertyMap* properties) = 0;
  virtual int setEffectParametersCreator(CCreateEffectParametersProc create) = 0;
  virtual int setGUICreator(CCreateEffectGUIProc create) = 0;

 protected:
  AAX_IEffectDescriptor() = default;
  AAX_IEffectDescriptor(const AAX_IEffectDescriptor&) = default;
  AAX_IEffectDescriptor& operator=(const AAX_IEffectDescriptor&) = default;
};

}  // namespace qln
