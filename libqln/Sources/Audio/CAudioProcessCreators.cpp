#include "Audio/CAudioProcessCreators.h"

#include "Audio/CAudioProcessBypassStateDef.h"
#include "Audio/CAudioProcessDef.h"
#include "Audio/CAudioProcessLinkDef.h"
#include "Audio/Processes/CModNodeDef.h"
#include "Audio/Processes/CModOutputDef.h"

namespace qln {

namespace {

const CCreatorRecord kProcessTable[] = {
    {CAudioProcessDef::kTag, &createObjectOf<CAudioProcessDef>, &CAudioProcessDef::declare},
    {CAudioProcessLinkDef::kTag, &createObjectOf<CAudioProcessLinkDef>,
     &CAudioProcessLinkDef::declare},
    {CAudioProcessBypassStateDef::kTag, &createObjectOf<CAudioProcessBypassStateDef>,
     &CAudioProcessBypassStateDef::declare},
    {CModNodeDef::kTag, &createObjectOf<CModNodeDef>, &CModNodeDef::declare},
    {CModOutputDef::kTag, &createObjectOf<CModOutputDef>, &CModOutputDef::declare},
    {nullptr, nullptr, nullptr},
};

}  // namespace

const CCreatorRecord* CAudioProcessCreators::table() {
  return kProcessTable;
}

}  // namespace qln
