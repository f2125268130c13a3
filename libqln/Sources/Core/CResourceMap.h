#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace qln {

// One entry of a module's resource directory: a blob (u32 little-endian length
// L, then L bytes) and its NUL-terminated name. A directory is a static array
// of entries ended by one whose blob is null.
struct CResourceEntry {
  const std::uint8_t* blob;
  const char* name;
};

// Resource name -> the embedded bytes, served in place. The application owns
// the process-wide map and installs it with setActive(); tests may install
// their own.
class CResourceMap {
 public:
  struct CResource {
    const std::uint8_t* data;
    std::uint32_t size;
  };

  CResourceMap() = default;
  CResourceMap(const CResourceMap&) = delete;
  CResourceMap& operator=(const CResourceMap&) = delete;

  // The map that resource readers consult; null when none is installed. [any thread]
  static CResourceMap* active();
  // Not owned; null uninstalls. Returns the map it replaces. [host main thread]
  static CResourceMap* setActive(CResourceMap* map);

  // Copies the entries of a directory into the map; a later entry of the same
  // name replaces an earlier one. [host main thread]
  void addDirectory(const CResourceEntry* directory);
  // Null when there is no resource of that name. [any thread, once filled]
  const CResource* find(std::string_view name) const;
  std::size_t size() const { return resources.size(); }

 private:
  std::map<std::string, CResource, std::less<>> resources;
};

}  // namespace qln
