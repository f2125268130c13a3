#pragma once

#include <vector>

#include "Core/CObject.h"

namespace qln {

class CAudioExtParam;

// The parameters the host sees, in the order the host numbers them (tag
// "audio:ext-param-list"): its audio:ext-param children in data order;
// other children are not listed. Built while the tree is initialised
// [host main thread], read-only afterwards, so [any thread] may enumerate it.
class CAudioExtParamList : public CObject {
 public:
  static constexpr const char* kTag = "audio:ext-param-list";

  static void declare(CClassDecl& declaration);

  // Initialises the children, then lists the externalised ones.
  CErrorPtr initChilds() override;

  // Not owned: the children of this object.
  const std::vector<CAudioExtParam*>& params() const { return listed; }

 private:
  std::vector<CAudioExtParam*> listed;
};

}  // namespace qln
