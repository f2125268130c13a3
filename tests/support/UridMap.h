#pragma once

#include <lv2/core/lv2.h>
#include <lv2/urid/urid.h>

#include <array>
#include <deque>
#include <map>
#include <string>

namespace qln::test {

// The URID map and unmap a host provides, with the feature list that
// carries them. [any thread, one at a time]
class UridMap {
 public:
  UridMap() {
    map.handle = this;
    map.map = &UridMap::mapUri;
    unmap.handle = this;
    unmap.unmap = &UridMap::unmapUrid;
    mapFeature = {LV2_URID__map, &map};
    unmapFeature = {LV2_URID__unmap, &unmap};
    features = {&mapFeature, &unmapFeature, nullptr};
  }
  UridMap(const UridMap&) = delete;
  UridMap& operator=(const UridMap&) = delete;

  // Null-terminated, for instantiate.
  const LV2_Feature* const* list() const { return features.data(); }
  LV2_URID_Map* mapper() { return &map; }
  LV2_URID_Unmap* unmapper() { return &unmap; }
  LV2_URID id(const std::string& uri) { return mapUri(this, uri.c_str()); }

 private:
  static LV2_URID mapUri(LV2_URID_Map_Handle handle, const char* uri) {
    auto& self = *static_cast<UridMap*>(handle);
    const auto found = self.ids.find(uri);
    if (found != self.ids.end()) return found->second;
    self.uris.emplace_back(uri);
    const auto id = static_cast<LV2_URID>(self.uris.size());
    self.ids.emplace(uri, id);
    return id;
  }
  static const char* unmapUrid(LV2_URID_Unmap_Handle handle, LV2_URID id) {
    auto& self = *static_cast<UridMap*>(handle);
    return id >= 1 && id <= self.uris.size() ? self.uris[id - 1].c_str() : nullptr;
  }

  LV2_URID_Map map{};
  LV2_URID_Unmap unmap{};
  LV2_Feature mapFeature{};
  LV2_Feature unmapFeature{};
  std::array<const LV2_Feature*, 3> features{};
  std::map<std::string, LV2_URID> ids;
  // A deque: the texts unmap hands out stay where they are.
  std::deque<std::string> uris;
};

}  // namespace qln::test
