/*
 * Stores the values a plug-in sets, keyed by id. Each descriptor's CHostPropertyMaps owns the maps
 * it made and recognises them by address alone.
 */
#include "PluginInterface/Host/CHostPropertyMap.h"

#include "PluginInterface/AAX_Codes.h"

namespace qln {

int CHostPropertyMap::addProperty(std::uint32_t id, std::int32_t value) {
  // Setting an id again overwrites it, so the last value wins.
  entries[id] = value;
  return kResultNoError;
}

bool CHostPropertyMap::getProperty(std::uint32_t id, std::int32_t& value) const {
  const auto where = entries.find(id);
  if (where == entries.end()) return false;
  value = where->second;
  return true;
}

CHostPropertyMap* CHostPropertyMaps::make() {
  maps.push_back(std::make_unique<CHostPropertyMap>());
  return maps.back().get();
}

const CHostPropertyMap* CHostPropertyMaps::find(const AAX_IPropertyMap* map) const {
  for (const std::unique_ptr<CHostPropertyMap>& owned : maps) {
    if (owned.get() == map) return owned.get();
  }
  return nullptr;
}

}  // namespace qln
