#pragma once

#include "Audio/Processes/CModDef.h"
#include "Audio/Processes/CModResampler.h"

namespace qln {

// The definition of a resampler (tag "audio:modResampler"): `is-upsampler`
// raises the rate, otherwise it lowers it. Its "audio:param-alloc" children
// bind slot 0 `mode` and slot 1 `host-mode`.
class CModResamplerDef : public CModDef<CModResampler> {
 public:
  static constexpr const char* kTag = "audio:modResampler";
  static constexpr const char* kAttrIsUpsampler = "is-upsampler";

  static void declare(CClassDecl& declaration);
  CErrorPtr init() override;

  // [any thread], once initialised.
  bool isUpsampler() const { return upsampler; }

 private:
  bool upsampler = false;
};

}  // namespace qln
