#pragma once

#include "Audio/CAudioProcessDefBaseInit.h"

namespace qln {

class CAudioFilterGenArray;

// The definition of the FIR filter process (tag "audio:modFilterFIR"):
// `gen-array` names the CAudioFilterGenArray whose FIR item the filter's
// `index` slot picks; `is-zero-latency` runs the convolution with the
// shortest blocks instead of those of the `latency` slot.
class CModFilterFIRDef : public CAudioProcessDefBaseInit {
 public:
  static constexpr const char* kTag = "audio:modFilterFIR";
  static constexpr const char* kAttrGenArray = "gen-array";
  static constexpr const char* kAttrIsZeroLatency = "is-zero-latency";

  static constexpr const char* kLogGenArrayNotFound = "The 'gen-array' '%s' not found.";

  static void declare(CClassDecl& declaration);

  // Resolves `gen-array`. A path that names no array is not an error: it is
  // logged (kLogGenArrayNotFound) and the filter passes its input unchanged.
  CErrorPtr init() override;

  // A CModFilterFIR.
  std::unique_ptr<CAudioProcessBase> createProcess() const override;

  // Null when `gen-array` names no array. [any thread], once initialised.
  const CAudioFilterGenArray* genArray() const { return array; }
  // [any thread], once initialised.
  bool isZeroLatency() const { return zeroLatency; }

 private:
  const CAudioFilterGenArray* array = nullptr;
  bool zeroLatency = false;
};

}  // namespace qln
