#include "Audio/CAudioParamCreators.h"

#include "Audio/CAudioParamAllocDef.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamDef.h"
#include "Audio/CAudioParamRegistry.h"

namespace qln {

namespace {

const CCreatorRecord kParamTable[] = {
    {CAudioParamDef::kTag, &createObjectOf<CAudioParamDef>, &CAudioParamDef::declare},
    {CAudioParamAllocDef::kTag, &createObjectOf<CAudioParamAllocDef>,
     &CAudioParamAllocDef::declare},
    {CAudioParamCollector::kTag, &createObjectOf<CAudioParamCollector>,
     &CAudioParamCollector::declare},
    {CAudioParamRegistry::kTag, &createObjectOf<CAudioParamRegistry>,
     &CAudioParamRegistry::declare},
    {nullptr, nullptr, nullptr},
};

}  // namespace

const CCreatorRecord* CAudioParamCreators::table() {
  return kParamTable;
}

}  // namespace qln
