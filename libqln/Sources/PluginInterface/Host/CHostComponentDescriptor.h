#pragma once

#include <cstdint>
#include <vector>

#include "PluginInterface/AAX_IComponentDescriptor.h"
#include "PluginInterface/Host/CHostPropertyMap.h"

namespace qln {

// The host's component descriptor: records the declared fields, the render
// procedure and its properties.
class CHostComponentDescriptor final : public AAX_IComponentDescriptor {
 public:
  struct CField {
    CRenderField field = CRenderField::kAudioInputs;
    std::uint32_t bytes = 0;

    friend bool operator==(const CField&, const CField&) = default;
  };
  // What one component holds.
  struct CDescription {
    // In declaration order.
    std::vector<CField> fields;
    CRenderProc render = nullptr;
    CHostPropertyMap::CValues properties;

    bool declares(CRenderField field) const;
    // `fallback` when the property is not set.
    std::int32_t property(std::uint32_t id, std::int32_t fallback) const;
  };

  int clear() override;
  // kResultInvalidArgument for an unknown field, a field declared twice,
  // private data of 0 or more than CRenderContext::kPrivateDataBytes bytes,
  // or bytes given for any other field.
  int addField(CRenderField field, std::uint32_t bytes) override;
  AAX_IPropertyMap* newPropertyMap() override { return maps.make(); }
  // kResultInvalidArgument for a null procedure or a map not from
  // newPropertyMap. A second registration replaces the first.
  int addProcessProc(CRenderProc render, AAX_IPropertyMap* properties) override;

  const CDescription& description() const { return current; }

 private:
  CDescription current;
  CHostPropertyMaps maps;
};

}  // namespace qln
