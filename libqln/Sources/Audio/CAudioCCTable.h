#pragma once

#include <string>

#include "Core/CObject.h"

namespace qln {

// The controller-number table (tag "audio:cctable"): `ccmap` would map MIDI
// controller numbers to parameters. The product declares it empty, and no
// binding of this plug-in receives MIDI, so the text is only kept.
class CAudioCCTable : public CObject {
 public:
  static constexpr const char* kTag = "audio:cctable";
  static constexpr const char* kAttrCCMap = "ccmap";

  static void declare(CClassDecl& declaration);

  CErrorPtr init() override;

  const std::string& ccMap() const { return map; }

 private:
  std::string map;
};

}  // namespace qln
