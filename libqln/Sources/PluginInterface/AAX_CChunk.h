#pragma once

#include <array>
#include <cstdint>

namespace qln {

// A state chunk as it crosses the module boundary. The host owns the data
// area (`data`, `capacity` bytes); the plug-in writes at most `capacity`
// bytes there and sets `size`, so neither side frees the other's memory.
struct AAX_CChunk {
  static constexpr std::size_t kNameBytes = 32;

  std::uint32_t identifier = 0;
  std::int32_t version = 0;
  // Zero-padded UTF-8.
  std::array<char, kNameBytes> name{};
  // Bytes of `data` in use.
  std::uint32_t size = 0;
  std::uint32_t capacity = 0;
  std::uint8_t* data = nullptr;
};

}  // namespace qln
