/*
 * Lists the core tags with their create and declare functions in a static table ending in an
 * all-null record, where registerCreators stops; core:object uses CObject's own declare.
 */
#include "Core/CCoreCreators.h"

#include "Core/CAttrDoubler.h"
#include "Core/CObject.h"
#include "Core/CSharedAttribute.h"
#include "Core/CTimerQueued.h"

namespace qln {

namespace {

const CCreatorRecord kCoreTable[] = {
    {"core:object", &createObjectOf<CObject>, &CObject::declare},
    {CSharedAttribute::kTag, &createObjectOf<CSharedAttribute>, &CSharedAttribute::declare},
    {CAttrDoubler::kTag, &createObjectOf<CAttrDoubler>, &CAttrDoubler::declare},
    {CTimerQueued::kTag, &createObjectOf<CTimerQueued>, &CTimerQueued::declare},
    {nullptr, nullptr, nullptr},
};

}  // namespace

const CCreatorRecord* CCoreCreators::table() {
  return kCoreTable;
}

}  // namespace qln
