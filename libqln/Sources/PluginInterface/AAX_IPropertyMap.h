#pragma once

#include <cstdint>

namespace qln {

// Numeric properties (kProperty... identifiers) of an effect or a
// component, owned by the host. [host main thread]
class AAX_IPropertyMap {
 public:
  virtual ~AAX_IPropertyMap() = default;

  // Sets or replaces the value.
  virtual int addProperty(std::uint32_t id, std::int32_t value) = 0;
  // False, with `value` untouched, when the property is not set.
  virtual bool getProperty(std::uint32_t id, std::int32_t& value) const = 0;

 protected:
  AAX_IPropertyMap() = default;
  AAX_IPropertyMap(const AAX_IPropertyMap&) = default;
  AAX_IPropertyMap& operator=(const AAX_IPropertyMap&) = default;
};

}  // namespace qln
