#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "PluginInterface/AAX_IEffectDescriptor.h"
#include "PluginInterface/Host/CHostComponentDescriptor.h"
#include "PluginInterface/Host/CHostPropertyMap.h"

namespace qln {

// The host's effect descriptor: records the names, category bits,
// components, effect-wide properties and creation procedures the plug-in
// gives. The procedures point into the module: valid while it is loaded.
class CHostEffectDescriptor final : public AAX_IEffectDescriptor {
 public:
  using CComponent = CHostComponentDescriptor::CDescription;

  AAX_IComponentDescriptor* newComponentDescriptor() override;
  // kResultInvalidArgument for a descriptor not from newComponentDescriptor
  // or one without a render procedure.
  int addComponent(AAX_IComponentDescriptor* component) override;
  // kResultInvalidArgument for a null or empty name.
  int addName(const char* name) override;
  int addCategory(std::uint32_t bits) override;
  AAX_IPropertyMap* newPropertyMap() override { return maps.make(); }
  // kResultInvalidArgument for a map not from newPropertyMap.
  int setProperties(AAX_IPropertyMap* properties) override;
  // kResultInvalidArgument for null.
  int setEffectParametersCreator(CCreateEffectParametersProc create) override;
  int setGUICreator(CCreateEffectGUIProc create) override;

  const std::vector<std::string>& names() const { return effectNames; }
  std::uint32_t categories() const { return categoryBits; }
  // In the order added.
  const std::vector<CComponent>& components() const { return added; }
  // The first component with these stem formats; null when none.
  const CComponent* findComponent(std::uint32_t inputStemFormat,
                                  std::uint32_t outputStemFormat) const;
  const CHostPropertyMap::CValues& properties() const { return effectProperties; }
  CCreateEffectParametersProc effectParametersCreator() const { return createParameters; }
  CCreateEffectGUIProc guiCreator() const { return createGUI; }

 private:
  std::vector<std::unique_ptr<CHostComponentDescriptor>> descriptors;
  CHostPropertyMaps maps;
  std::vector<std::string> effectNames;
  std::uint32_t categoryBits = 0;
  std::vector<CComponent> added;
  CHostPropertyMap::CValues effectProperties;
  CCreateEffectParametersProc createParameters = nullptr;
  CCreateEffectGUIProc createGUI = nullptr;
};

}  // namespace qln
