#pragma once

#include "Audio/CAudioProcessDefBase.h"

namespace qln {

// The base of every module definition (CModNodeDef, CModGainDef,
// CModKorenDef ...). After the common attributes and the children are read,
// it makes one process through createProcess(), the last virtual operation
// each module definition supplies, to learn the size of that module's
// parameter table, and checks every "audio:param-alloc" child's index
// against it. [host main thread] while the tree is built.
class CAudioProcessDefBaseInit : public CAudioProcessDefBase {
 public:
  static void declare(CClassDecl& declaration);

  // Fails with CAudioParamAllocDef::kMsgInvalidIndex for a slot the module
  // does not have.
  CErrorPtr initChilds() override;
};

}  // namespace qln
