#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "PluginInterface/AAX_CChunk.h"

namespace qln {

// A chunk record with its data area: the host hands record() to the
// plug-in, which fills at most the area's capacity. Copies are deep.
class CHostChunk {
 public:
  // A data area of `capacity` bytes, none in use.
  explicit CHostChunk(std::uint32_t capacity = 0);
  CHostChunk(const CHostChunk& other);
  CHostChunk& operator=(const CHostChunk& other);

  // Replaces the record: `bytes` in a data area of their size, the name
  // cleared.
  void assign(std::uint32_t identifier, std::int32_t version, std::span<const std::uint8_t> bytes);

  AAX_CChunk& record() { return chunk; }
  const AAX_CChunk& record() const { return chunk; }
  // The data in use (never beyond the area, whatever size the record says).
  std::span<const std::uint8_t> bytes() const;
  // The name up to its first zero.
  std::string_view name() const;

 private:
  // Points the record at this object's own data area.
  void point();

  std::vector<std::uint8_t> storage;
  AAX_CChunk chunk;
};

}  // namespace qln
