/*
 * Lists the tag, factory and declare function of each parameter-related class as a static record
 * table ending in an all-null record, which table() hands out. The table is static, so its pointer
 * stays valid while the program runs.
 */
#include "Audio/CAudioParamCreators.h"

#include "Audio/CAudioCCTable.h"
#include "Audio/CAudioEnv.h"
#include "Audio/CAudioParamAllocDef.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamDef.h"
#include "Audio/CAudioParamRegistry.h"

namespace qln {

namespace {

// Readers stop at the null record, so new classes go above it.
const CCreatorRecord kParamTable[] = {
    {CAudioParamDef::kTag, &createObjectOf<CAudioParamDef>, &CAudioParamDef::declare},
    {CAudioParamAllocDef::kTag, &createObjectOf<CAudioParamAllocDef>,
     &CAudioParamAllocDef::declare},
    {CAudioParamCollector::kTag, &createObjectOf<CAudioParamCollector>,
     &CAudioParamCollector::declare},
    {CAudioParamRegistry::kTag, &createObjectOf<CAudioParamRegistry>,
     &CAudioParamRegistry::declare},
    {CAudioEnv::kTag, &createObjectOf<CAudioEnv>, &CAudioEnv::declare},
    {CAudioCCTable::kTag, &createObjectOf<CAudioCCTable>, &CAudioCCTable::declare},
    {nullptr, nullptr, nullptr},
};

}  // namespace

const CCreatorRecord* CAudioParamCreators::table() {
  return kParamTable;
}

}  // namespace qln
