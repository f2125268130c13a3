#include "Core/CDataSet.h"

#include "Core/CResourceReader.h"

namespace qln {

CErrorPtr CDataSet::load(std::string_view resourceName) {
  CResourceReader reader;
  QLN_TRY(reader.open(resourceName));
  std::span<const std::uint8_t> newData;
  std::vector<std::uint8_t> newStorage;
  QLN_TRY(reader.readAll(newData, newStorage));
  // The span views newStorage's buffer, which moving the vector keeps.
  storage = std::move(newStorage);
  data = newData;
  loadedName = resourceName;
  embedded = reader.isEmbedded();
  loaded = true;
  return nullptr;
}

}  // namespace qln
