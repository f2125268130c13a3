#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "Audio/CAudioProcessDefBase.h"

namespace qln {

class CAudioProcessBypassStateDef;
class CAudioProcessLinkDef;
class CAudioProcessLinkStateDef;

// A composite process definition (tag "audio:process-def"): its children are
// sorted by class into child process definitions, links (keyed by their
// `state-id`), link states and bypass states; parameters, parameter filters
// and remaps are read by the process itself. With `is-auto-links` the
// children that are neither out of order nor bypassed are chained in
// declaration order. Read while the tree is built [host main thread];
// read-only afterwards.
class CAudioProcessDef : public CAudioProcessDefBase {
 public:
  static constexpr const char* kTag = "audio:process-def";
  static constexpr const char* kAttrIsAutoLinks = "is-auto-links";

  // Links by state id; links of one id keep their declaration order.
  using CLinkMap = std::multimap<std::int32_t, const CAudioProcessLinkDef*>;

  static void declare(CClassDecl& declaration);

  CErrorPtr init() override;
  // Initialises the children, then sorts them.
  CErrorPtr initChilds() override;

  // A CAudioProcess.
  std::unique_ptr<CAudioProcessBase> createProcess() const override;

  bool isAutoLinks() const { return autoLinks; }
  // In declaration order.
  const std::vector<const CAudioProcessDefBase*>& processDefs() const { return processes; }
  const CLinkMap& links() const { return linkMap; }
  const std::vector<const CAudioProcessLinkStateDef*>& linkStates() const { return states; }
  const std::vector<const CAudioProcessBypassStateDef*>& bypassStates() const { return bypasses; }

 private:
  bool autoLinks = false;
  std::vector<const CAudioProcessDefBase*> processes;
  CLinkMap linkMap;
  std::vector<const CAudioProcessLinkStateDef*> states;
  std::vector<const CAudioProcessBypassStateDef*> bypasses;
};

}  // namespace qln
