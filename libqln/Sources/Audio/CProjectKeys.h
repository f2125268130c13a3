#pragma once

namespace qln {

// Where the product's project constants live and the names they go by: the
// one spelling for the wrapper, its host bindings and the tools that
// describe the plug-in. Read at init and at description time. [any thread]
class CProjectKeys {
 public:
  CProjectKeys() = delete;

  // The project object in the shared tree.
  static constexpr const char* kPath = "shared::project";

  static constexpr const char* kAttrAppName = "app-name";
  static constexpr const char* kAttrAppVendor = "app-vendor";
  // The four-character vendor code the description gives a host.
  static constexpr const char* kAttrAppVendorCode = "app-vendor-code";
  // "major.minor[.micro]".
  static constexpr const char* kAttrAppVersion = "app-version";
  static constexpr const char* kAttrBundleId = "bundle-id";
  // Four characters.
  static constexpr const char* kAttrPluginCode = "plugin-code";
  static constexpr const char* kAttrIntChannelCount = "plugin-intchannel-count";
  static constexpr const char* kAttrGroupCount = "plugin-group-count";
  // The tail in seconds; empty for none.
  static constexpr const char* kAttrTail = "plugin-tail";
  // The package names for the host interface layer, separated by ';'.
  static constexpr const char* kAttrNamesAAX = "plugin-names-aax";
  static constexpr const char* kAttrCategoryAAX = "plugin-category-aax";
  static constexpr const char* kAttrAutoOversamplingRtMode = "auto-oversampling-rtmode";
  static constexpr const char* kAttrVizAlwaysActive = "is-viz-always-active";
  static constexpr const char* kAttrSymmetricIO = "is-symmetric-io";
  static constexpr const char* kAttrUseHostBpm = "use-host-bpm";
  static constexpr const char* kAttrUseHostRecording = "use-host-recording";
  static constexpr const char* kAttrUseWindowResizing = "use-window-resizing";
  static constexpr const char* kAttrUseSidechain = "use-sidechain";
  // In pixels at 100% scale.
  static constexpr const char* kAttrMinWindowWidth = "min-window-width";
  static constexpr const char* kAttrMinWindowHeight = "min-window-height";
};

}  // namespace qln
