#include "PluginInterface/AAX_CString.h"

namespace qln {

namespace {

// UTF-8 continuation bytes are 10xxxxxx; every other byte starts a character.
constexpr unsigned char kContinuationMask = 0xC0;
constexpr unsigned char kContinuationBits = 0x80;

bool startsCharacter(char byte) {
  return (static_cast<unsigned char>(byte) & kContinuationMask) != kContinuationBits;
}

}  // namespace

std::string_view AAX_CString::cutToCharacters(std::string_view value, std::int32_t maxCharacters) {
  if (maxCharacters <= 0) return value;
  std::int32_t characters = 0;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (startsCharacter(value[i]) && ++characters > maxCharacters) return value.substr(0, i);
  }
  return value;
}

}  // namespace qln
