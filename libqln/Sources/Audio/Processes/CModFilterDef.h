#pragma once

#include "Audio/CAudioProcessDefBaseInit.h"

namespace qln {

class CAudioFilterGenArray;

// The common part of the filter definitions (CModFilterIIRDef,
// CModFilterFIRDef): `gen-array` names the CAudioFilterGenArray whose items
// the filter's `index` slot picks from.
class CModFilterDef : public CAudioProcessDefBaseInit {
 public:
  static constexpr const char* kAttrGenArray = "gen-array";

  static constexpr const char* kLogGenArrayNotFound = "The 'gen-array' '%s' not found.";

  // Resolves `gen-array`. A path that names no array is not an error: it is
  // logged (kLogGenArrayNotFound) and the filter passes its input unchanged.
  static void declare(CClassDecl& declaration);
  CErrorPtr init() override;

  // Null when `gen-array` names no array. [any thread], once initialised.
  const CAudioFilterGenArray* genArray() const { return array; }

 private:
  const CAudioFilterGenArray* array = nullptr;
};

}  // namespace qln
