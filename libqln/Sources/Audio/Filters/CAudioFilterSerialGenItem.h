#pragma once

#include "Audio/Filters/CAudioFilterGen.h"
#include "Core/CObject.h"
#include "Core/CTarget.h"

namespace qln {

// One stage of a serial generator (tag "audio:fltgen-serial-item"): the
// generator named by `fltgen`, run at the frequency times
// adjust ^ adjust-pow. An empty `adjust` or `adjust-pow` reads as 1, so
// `adjust` alone is a plain factor and, say, adjust 2 with adjust-pow -0.5
// shifts the stage half an octave down.
class CAudioFilterSerialGenItem : public CObject {
 public:
  static constexpr const char* kTag = "audio:fltgen-serial-item";
  static constexpr const char* kAttrFltGen = "fltgen";
  static constexpr const char* kAttrAdjust = "adjust";
  static constexpr const char* kAttrAdjustPow = "adjust-pow";

  static constexpr const char* kMsgInvalidAdjust =
      "@qlnstr_CAudioFilterSerialGenItem_init_InvalidAdjust Invalid frequency adjustment '%1' ^ "
      "'%2' specified.";

  static void declare(CClassDecl& declaration);

  // Resolves `fltgen` (every object of the tree exists by now, even if the
  // generator initialises later) and computes the frequency factor, which
  // must be positive and finite (kMsgInvalidAdjust).
  CErrorPtr init() override;

  // The stage's generator; null before init. [any thread]
  const CAudioFilterGen* generator() const { return target.get(); }
  // What the requested frequency is multiplied by. [any thread]
  double frequencyFactor() const { return factor; }

 private:
  double readFactor(const char* attrName) const;

  CTarget<CAudioFilterGen> target;
  double factor = 1.0;
};

}  // namespace qln
