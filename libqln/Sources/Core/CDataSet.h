#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Core/CObject.h"

namespace qln {

// An object that holds the bytes of one named resource for its users (fonts
// and image sets build on it). Embedded resources are kept in place; a
// resource read from a file is kept in a buffer of its own.
// Threads: as CObject; the bytes may be read from [any thread] once loaded.
class CDataSet : public CObject {
 public:
  // Opens `resourceName` through CResourceReader and keeps its bytes. On
  // failure the bytes loaded before stay as they were.
  CErrorPtr load(std::string_view resourceName);

  bool isLoaded() const { return loaded; }
  // Whether the bytes are the embedded resource itself rather than a copy.
  bool isEmbedded() const { return embedded; }
  const std::string& resourceName() const { return loadedName; }
  // Valid until the next successful load or the object's end.
  std::span<const std::uint8_t> bytes() const { return data; }

 private:
  std::span<const std::uint8_t> data;
  std::vector<std::uint8_t> storage;
  std::string loadedName;
  bool loaded = false;
  bool embedded = false;
};

}  // namespace qln
