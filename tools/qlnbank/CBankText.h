#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Core/CError.h"

namespace qln {

// Preset banks as XML text, compiled into the binary bank record that the
// parameter registries read:
//
//   <bank name="" definitions="audio.modMain.modEmberline.koren-params.">
//     <preset name="QLKR:5842">
//       <float key="mu">42.4</float>
//       <float key="em-gain">0.5, 2.0</float>     (one value per element)
//       <string key="mode-name">Default</string>
//     </preset>
//   </bank>
//
// A key is the parameter's stored name in its registry; its definition path
// is the bank's `definitions` prefix followed by the key. Values are the
// stored real values (linear factors for gains), written as decimal numbers
// and read exactly. Each entry saves one group of one value per element.
class CBankText {
 public:
  static constexpr const char* kRootElement = "bank";
  static constexpr const char* kPresetElement = "preset";
  static constexpr const char* kFloatElement = "float";
  static constexpr const char* kStringElement = "string";
  static constexpr const char* kAttrName = "name";
  static constexpr const char* kAttrKey = "key";
  static constexpr const char* kAttrDefinitions = "definitions";
  // Version word in front of the bank record of a stored preset list.
  static constexpr std::uint32_t kListVersion = 1;

  static constexpr const char* kMsgSyntax =
      "@qlnstr_CBankText_compile_Syntax Bank text '%1' is not well-formed XML: %2 at offset %3.";
  static constexpr const char* kMsgRoot =
      "@qlnstr_CBankText_compile_Root Bank text '%1' must have one root element <bank>.";
  static constexpr const char* kMsgElement =
      "@qlnstr_CBankText_compile_Element Unexpected element <%1> in bank text '%2'.";
  static constexpr const char* kMsgNumber =
      "@qlnstr_CBankText_compile_Number Value '%1' of '%2' in preset '%3' is not a number.";
  static constexpr const char* kMsgKey =
      "@qlnstr_CBankText_compile_Key Preset '%1' has an entry without a key, or a key twice.";

  // The bank record.
  static CErrorPtr compileBank(std::string_view text, std::string_view sourceName,
                               std::vector<std::uint8_t>& record);
  // A stored preset list: the version word, then the bank record.
  static CErrorPtr compileList(std::string_view text, std::string_view sourceName,
                               std::vector<std::uint8_t>& record);
};

}  // namespace qln
