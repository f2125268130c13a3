/*
 * Reads a composite process definition. initChilds() first lets the base initialise every child,
 * then sorts the children by class into process definitions, links keyed by state id, link states
 * and bypass states. The accessors declared with the class return those lists, and createProcess()
 * makes the matching process object.
 */
#include "Audio/CAudioProcessDef.h"

#include "Audio/CAudioProcess.h"
#include "Audio/CAudioProcessBypassStateDef.h"
#include "Audio/CAudioProcessLinkDef.h"
#include "Audio/CAudioProcessLinkStateDef.h"

namespace qln {

void CAudioProcessDef::declare(CClassDecl& declaration) {
  CAudioProcessDefBase::declare(declaration);
  declaration.addAttr(kAttrIsAutoLinks, std::string());
}

CErrorPtr CAudioProcessDef::init() {
  QLN_TRY(CAudioProcessDefBase::init());
  autoLinks = getAttrBool(kAttrIsAutoLinks);
  return nullptr;
}

CErrorPtr CAudioProcessDef::initChilds() {
  QLN_TRY(CAudioProcessDefBase::initChilds());
  // The lists are cleared first, so a repeated call does not duplicate entries.
  processes.clear();
  linkMap.clear();
  states.clear();
  bypasses.clear();
  for (const CObjectPtr& child : children()) {
    const CObject* object = child.get();
    // Children are tested against process definitions first; a child that matches none of the four
    // classes is not stored here.
    if (const auto* process = dynamic_cast<const CAudioProcessDefBase*>(object)) {
      processes.push_back(process);
    } else if (const auto* link = dynamic_cast<const CAudioProcessLinkDef*>(object)) {
      // Multimap insertion keeps links that share a state id in declaration order.
      linkMap.emplace(link->stateId(), link);
    } else if (const auto* linkState = dynamic_cast<const CAudioProcessLinkStateDef*>(object)) {
      states.push_back(linkState);
    } else if (const auto* bypass = dynamic_cast<const CAudioProcessBypassStateDef*>(object)) {
      bypasses.push_back(bypass);
    }
  }
  return nullptr;
}

std::unique_ptr<CAudioProcessBase> CAudioProcessDef::createProcess() const {
  return std::make_unique<CAudioProcess>();
}

}  // namespace qln
