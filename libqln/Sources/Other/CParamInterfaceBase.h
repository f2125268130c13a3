#pragma once

#include "Audio/CAudioParamRegistry.h"
#include "Audio/CAudioParamUndo.h"
#include "Core/CObject.h"

namespace qln {

class CAudioParamCollector;

// The engine-side endpoint of the parameter interface. It owns the undo
// history that every registry of the instance records into (their
// `param-undo` names it), sized by its `undo-count-max`, and announces each
// change of the history with the event "undo-history-change".
//
// The history exists from construction: registries declared before this
// object take it during their own initialisation.
class CParamInterfaceBase : public CObject, public CAudioParamRegistry::CUndoHost {
 public:
  static constexpr const char* kAttrParamCollector = "param-collector";

  CParamInterfaceBase();
  ~CParamInterfaceBase() override;

  static void declare(CClassDecl& declaration);

  // Finds the collector and reads the history's settings.
  CErrorPtr init() override;

  CAudioParamUndo& paramUndo() override { return history; }
  CAudioParamCollector* collector() const { return paramCollector; }

 private:
  CAudioParamCollector* paramCollector = nullptr;
  CAudioParamUndo history;
  CAudioParamUndo::COwnerEvent historyEvent;
};

}  // namespace qln
