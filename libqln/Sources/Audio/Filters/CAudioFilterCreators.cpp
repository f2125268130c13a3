/*
 * Registers each filter generator type under its tag. Each record pairs a creator that builds the
 * object with the function that declares its attributes. table() hands out the array as a plain
 * pointer with no count.
 */
#include "Audio/Filters/CAudioFilterCreators.h"

#include "Audio/Filters/CAudioFilterBypassGen.h"
#include "Audio/Filters/CAudioFilterFIRHilbGen.h"
#include "Audio/Filters/CAudioFilterFIRLPGen.h"
#include "Audio/Filters/CAudioFilterGenArray.h"
#include "Audio/Filters/CAudioFilterGenArrayItem.h"
#include "Audio/Filters/CAudioFilterLPHP1Gen.h"
#include "Audio/Filters/CAudioFilterMagnusGen.h"
#include "Audio/Filters/CAudioFilterRBJGen.h"
#include "Audio/Filters/CAudioFilterSerialGen.h"
#include "Audio/Filters/CAudioFilterSerialGenItem.h"

namespace qln {

namespace {

// The all-null record ends the list. Since no count is returned, it is the only way a caller can
// find the end, so new records go before it.
const CCreatorRecord kFilterTable[] = {
    {CAudioFilterGenArray::kTag, &createObjectOf<CAudioFilterGenArray>,
     &CAudioFilterGenArray::declare},
    {CAudioFilterGenArrayItem::kTag, &createObjectOf<CAudioFilterGenArrayItem>,
     &CAudioFilterGenArrayItem::declare},
    {CAudioFilterBypassGen::kTag, &createObjectOf<CAudioFilterBypassGen>,
     &CAudioFilterBypassGen::declare},
    {CAudioFilterFIRHilbGen::kTag, &createObjectOf<CAudioFilterFIRHilbGen>,
     &CAudioFilterFIRHilbGen::declare},
    {CAudioFilterFIRLPGen::kTag, &createObjectOf<CAudioFilterFIRLPGen>,
     &CAudioFilterFIRLPGen::declare},
    {CAudioFilterLPHP1Gen::kTag, &createObjectOf<CAudioFilterLPHP1Gen>,
     &CAudioFilterLPHP1Gen::declare},
    {CAudioFilterMagnusGen::kTag, &createObjectOf<CAudioFilterMagnusGen>,
     &CAudioFilterMagnusGen::declare},
    {CAudioFilterRBJGen::kTag, &createObjectOf<CAudioFilterRBJGen>, &CAudioFilterRBJGen::declare},
    {CAudioFilterSerialGen::kTag, &createObjectOf<CAudioFilterSerialGen>,
     &CAudioFilterSerialGen::declare},
    {CAudioFilterSerialGenItem::kTag, &createObjectOf<CAudioFilterSerialGenItem>,
     &CAudioFilterSerialGenItem::declare},
    {nullptr, nullptr, nullptr},
};

}  // namespace

const CCreatorRecord* CAudioFilterCreators::table() {
  return kFilterTable;
}

}  // namespace qln
