#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "PluginInterface/AAX_IPropertyMap.h"

namespace qln {

// The host's property map: records what the plug-in sets.
class CHostPropertyMap final : public AAX_IPropertyMap {
 public:
  using CValues = std::map<std::uint32_t, std::int32_t>;

  int addProperty(std::uint32_t id, std::int32_t value) override;
  bool getProperty(std::uint32_t id, std::int32_t& value) const override;

  const CValues& values() const { return entries; }

 private:
  CValues entries;
};

// The property maps one descriptor has handed out; it accepts back only
// these, so a pointer from elsewhere is refused rather than trusted.
class CHostPropertyMaps {
 public:
  CHostPropertyMap* make();
  // Null when `map` is not one of these.
  const CHostPropertyMap* find(const AAX_IPropertyMap* map) const;

 private:
  std::vector<std::unique_ptr<CHostPropertyMap>> maps;
};

}  // namespace qln
