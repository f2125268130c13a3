#pragma once

#include <cstdint>

namespace emberline {

// The LV2 plug-ins of the bundle: one URI each, in descriptor order.
struct CLV2Variant {
  const char* uri;
  // Appended to the application's name in hosts' lists.
  const char* nameSuffix;
  std::int32_t channels;
};
inline constexpr CLV2Variant kLV2Variants[] = {
    {"https://emberline.audio/lv2/mono", " Mono", 1},
    {"https://emberline.audio/lv2/stereo", " Stereo", 2},
};
inline constexpr const char* kLV2ProjectUri = "https://emberline.audio/lv2";
inline constexpr const char* kLV2Binary = "Emberline.so";
inline constexpr const char* kLV2PluginClass = "lv2:DistortionPlugin";

}  // namespace emberline
