#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "Core/CError.h"

namespace qln {

// Packs resource contents into compressed data blocks at build time, the
// form in which application-data defaults are embedded.
class CResourcePacker {
 public:
  static constexpr const char* kMsgBadId =
      "@qlnstr_CResourcePacker_parseId_BadId A block ID has exactly four characters ('%1' has "
      "not).";

  // A block `id` ("dstr", "adat", ...) holding `text` as a stream string.
  static CErrorPtr packString(std::string_view id, std::string_view text,
                              std::vector<std::uint8_t>& block);
  // A block `id` holding `payload` as it is.
  static CErrorPtr packBytes(std::string_view id, std::span<const std::uint8_t> payload,
                             std::vector<std::uint8_t>& block);
  // `text` without one trailing line end ("\n" or "\r\n"), which editors add
  // to text files but which is no part of the value.
  static std::string_view withoutLineEnd(std::string_view text);

 private:
  static CErrorPtr parseId(std::string_view text, std::uint32_t& id);
};

}  // namespace qln
