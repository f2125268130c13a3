#pragma once

#include <cstdint>

#include "PluginInterface/AAX_IPropertyMap.h"
#include "PluginInterface/CRenderContext.h"

namespace qln {

// One processing component of an effect being described: the render-context
// fields it uses and its render procedure with its properties. Owned by the
// host; reusable after clear(). [host main thread]
class AAX_IComponentDescriptor {
 public:
  virtual ~AAX_IComponentDescriptor() = default;

  virtual int clear() = 0;
  // Declares that the component uses `field`; `bytes` is the size of the
  // private data (1..CRenderContext::kPrivateDataBytes) and 0 for every
  // other field. A field is declared once.
  virtual int addField(CRenderField field, std::uint32_t bytes) = 0;
  // A property map owned by this descriptor; null when none can be made.
  virtual AAX_IPropertyMap* newPropertyMap() = 0;
  // Registers the render procedure with a copy of `properties`, a map from
  // this descriptor's newPropertyMap.
  virtual int addProcessProc(CRenderProc render, AAX_IPropertyMap* properties) = 0;

 protected:
  AAX_IComponentDescriptor() = default;
  AAX_IComponentDescriptor(const AAX_IComponentDescriptor&) = default;
  AAX_IComponentDescriptor& operator=(const AAX_IComponentDescriptor&) = default;
};

}  // namespace qln
