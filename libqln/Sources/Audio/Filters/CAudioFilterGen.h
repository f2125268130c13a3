#pragma once

#include <cstdint>

#include "Audio/Filters/CAudioFilterSectionList.h"
#include "Core/CObject.h"

namespace qln {

// The inputs of a generator, named as the filter's parameters name them.
struct CAudioFilterGenParams {
  double freq = 1000.0;  // hertz
  double gain = 1.0;     // linear factor
  double bw = 1.0;       // octaves, or Q for generators told so
};

// A filter design: turns a frequency, a gain and a bandwidth at a sample rate
// into filter sections. Generators live in the shared tree and are used by
// every instance, so generating changes nothing in the generator.
class CAudioFilterGen : public CObject {
 public:
  // The design variant, for generators that offer several.
  static constexpr const char* kAttrType = "type";

  static void declare(CClassDecl& declaration);

  // Appends the sections of the filter for `params` at `sampleRate` (Hz) to
  // `sections`. False when the list had no room for them all: it then holds
  // those that fitted, and the caller should not use it. Never allocates.
  // [any thread], on an initialised tree.
  virtual bool generate(const CAudioFilterGenParams& params, double sampleRate,
                        CAudioFilterSectionList& sections) const noexcept = 0;

 protected:
  // Reads `type`, which must be an integer from 0 to typeCount - 1 (a missing
  // attribute reads as 0); fails with `invalidTypeMessage` otherwise.
  CErrorPtr readType(std::int32_t typeCount, const char* invalidTypeMessage,
                     std::int32_t& type) const;
};

}  // namespace qln
