/*
 * Registers the classes that link audio parameters to each other and to the host: the parameter
 * filter definitions, the remap definition and the external parameter classes. Each record pairs a
 * class's tag with a factory that makes an object of that class and with the function that
 * declares its attributes. table() hands out the static array itself, ended by a null record.
 */
#include "Audio/CAudioParamLinkCreators.h"

#include "Audio/CAudioExtParam.h"
#include "Audio/CAudioExtParamList.h"
#include "Audio/CAudioParamRemapDef.h"
#include "Audio/ParamFilters/CAudioParamFilterBypassGroupSolo.h"
#include "Audio/ParamFilters/CAudioParamFilterBypassOS.h"
#include "Audio/ParamFilters/CAudioParamFilterGroupSoloMute.h"
#include "Audio/ParamFilters/CAudioParamFilterInvert.h"
#include "Audio/ParamFilters/CAudioParamFilterMult.h"

namespace qln {

namespace {

// The bypass and group solo/mute filter definitions use the base CAudioParamFilterDef::declare
// rather than a declare of their own. The closing all-null record is the only end marker a reader
// of the bare pointer from table() has.
const CCreatorRecord kLinkTable[] = {
    {CAudioParamFilterInvertDef::kTag, &createObjectOf<CAudioParamFilterInvertDef>,
     &CAudioParamFilterInvertDef::declare},
    {CAudioParamFilterMultDef::kTag, &createObjectOf<CAudioParamFilterMultDef>,
     &CAudioParamFilterMultDef::declare},
    {CAudioParamFilterBypassOSDef::kTag, &createObjectOf<CAudioParamFilterBypassOSDef>,
     &CAudioParamFilterDef::declare},
    {CAudioParamFilterBypassGroupSoloDef::kTag,
     &createObjectOf<CAudioParamFilterBypassGroupSoloDef>, &CAudioParamFilterDef::declare},
    {CAudioParamFilterGroupSoloMuteDef::kTag, &createObjectOf<CAudioParamFilterGroupSoloMuteDef>,
     &CAudioParamFilterDef::declare},
    {CAudioParamRemapDef::kTag, &createObjectOf<CAudioParamRemapDef>,
     &CAudioParamRemapDef::declare},
    {CAudioExtParam::kTag, &createObjectOf<CAudioExtParam>, &CAudioExtParam::declare},
    {CAudioExtParamList::kTag, &createObjectOf<CAudioExtParamList>, &CAudioExtParamList::declare},
    {nullptr, nullptr, nullptr},
};

}  // namespace

// Returns the array with static lifetime, so callers may keep the pointer.
const CCreatorRecord* CAudioParamLinkCreators::table() {
  return kLinkTable;
}

}  // namespace qln
