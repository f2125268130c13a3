#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Audio/LV2/CLV2PortLayout.h"
#include "Core/CError.h"

namespace qln {

// One plug-in of a bundle: its URI, the name hosts list and its audio
// channels each way.
struct CLV2PluginInfo {
  std::string uri;
  std::string name;
  std::int32_t channels = 2;
};

// A preset of every plug-in of the bundle: its label, a plain value per
// control port (in port order) and the state property's bytes.
struct CLV2Preset {
  std::string label;
  std::vector<double> values;
  std::vector<std::uint8_t> state;
};

// What a bundle declares; everything but the names comes from the
// compiled definitions.
struct CLV2Bundle {
  // The shared library's file name inside the bundle.
  std::string binary;
  // The plug-in class, as a term of the LV2 core ("lv2:DistortionPlugin").
  std::string pluginClass;
  // The project every plug-in belongs to, its name and its maintainer.
  std::string projectUri;
  std::string projectName;
  std::string vendor;
  // The version's minor and micro numbers.
  std::int32_t minorVersion = 0;
  std::int32_t microVersion = 0;
  std::vector<CLV2PluginInfo> plugins;
  std::vector<CLV2ControlPort> controls;
  std::vector<CLV2Preset> presets;
};

// Writes the Turtle description of a bundle: the manifest, the plug-ins
// with their ports, and the presets.
class CLV2BundleWriter {
 public:
  static constexpr const char* kManifestFile = "manifest.ttl";
  static constexpr const char* kPluginsFile = "plugins.ttl";
  static constexpr const char* kPresetsFile = "presets.ttl";

  static constexpr const char* kMsgWriteFailed =
      "@qlnstr_CLV2BundleWriter_write_WriteFailed Cannot write the bundle file '%1'.";

  static std::string manifest(const CLV2Bundle& bundle);
  static std::string plugins(const CLV2Bundle& bundle);
  static std::string presets(const CLV2Bundle& bundle);
  // Preset `index` (from 0) of `plugin`.
  static std::string presetUri(const CLV2PluginInfo& plugin, std::size_t index);
  // RFC 4648 base64, as xsd:base64Binary carries state bytes.
  static std::string base64(std::span<const std::uint8_t> bytes);
  // Writes the three files into the existing folder `folder`.
  static CErrorPtr write(const CLV2Bundle& bundle, std::string_view folder);
};

}  // namespace qln
