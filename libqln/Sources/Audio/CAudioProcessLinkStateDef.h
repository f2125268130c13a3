#pragma once

#include "Core/CObject.h"

namespace qln {

// A link state of a composite process definition. The effect's data never
// declares one and no tag creates it; a composite sorts such children into
// their own list and does nothing else with them.
class CAudioProcessLinkStateDef : public CObject {
 public:
  static void declare(CClassDecl& declaration);
};

}  // namespace qln
