#pragma once

#include "Audio/Processes/CModDef.h"
#include "Audio/Processes/CModFilterDef.h"
#include "Audio/Processes/CModFilterFIR.h"

namespace qln {

// The definition of the FIR filter process (tag "audio:modFilterFIR"):
// `is-zero-latency` runs the convolution with the shortest blocks instead of
// those of the `latency` slot.
class CModFilterFIRDef : public CModDef<CModFilterFIR, CModFilterDef> {
 public:
  static constexpr const char* kTag = "audio:modFilterFIR";
  static constexpr const char* kAttrIsZeroLatency = "is-zero-latency";

  // Resolves `gen-array` and reads `is-zero-latency`.
  static void declare(CClassDecl& declaration);
  CErrorPtr init() override;

  // [any thread], once initialised.
  bool isZeroLatency() const { return zeroLatency; }

 private:
  bool zeroLatency = false;
};

}  // namespace qln
