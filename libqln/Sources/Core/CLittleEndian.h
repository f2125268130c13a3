#pragma once

#include <cstddef>
#include <cstdint>

namespace qln {

// Every binary record of the framework is little-endian whatever the
// processor's own order, so values are assembled byte by byte.
struct CLittleEndian {
  static constexpr std::size_t kU32Bytes = 4;
  static constexpr std::size_t kU64Bytes = 8;

  static constexpr std::uint32_t loadU32(const std::uint8_t* bytes) noexcept {
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
  }

  static constexpr void storeU32(std::uint8_t* bytes, std::uint32_t value) noexcept {
    for (std::size_t i = 0; i < kU32Bytes; ++i)
      bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
  }

  static constexpr std::uint64_t loadU64(const std::uint8_t* bytes) noexcept {
    return static_cast<std::uint64_t>(loadU32(bytes)) |
           static_cast<std::uint64_t>(loadU32(bytes + kU32Bytes)) << 32;
  }

  static constexpr void storeU64(std::uint8_t* bytes, std::uint64_t value) noexcept {
    storeU32(bytes, static_cast<std::uint32_t>(value));
    storeU32(bytes + kU32Bytes, static_cast<std::uint32_t>(value >> 32));
  }

  // Four ASCII characters as the u32 that reading them little-endian gives
  // ("dstr": 'd' in the low byte). Compressed data blocks store their ID so.
  static constexpr std::uint32_t packChars(const char (&code)[kU32Bytes + 1]) noexcept {
    const std::uint8_t bytes[kU32Bytes] = {
        static_cast<std::uint8_t>(code[0]), static_cast<std::uint8_t>(code[1]),
        static_cast<std::uint8_t>(code[2]), static_cast<std::uint8_t>(code[3])};
    return loadU32(bytes);
  }
};

}  // namespace qln
