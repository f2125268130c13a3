/*
 * Lists the tags that the process graph's object tree can create. Each record pairs a tag with a
 * factory that makes an object of the matching class and with that class's declare function, which
 * registers its attributes. The table holds fourteen records: the composite definition, its links
 * and bypass states, the node and output modules, and the gain, phase-inverter, bypass, Koren, IIR
 * and FIR filter, interpolator, decimator and resampler modules. A record of three null pointers
 * closes the list. The array is static, so the pointer from table() stays valid for the life of
 * the program.
 */
#include "Audio/CAudioProcessCreators.h"

#include "Audio/CAudioProcessBypassStateDef.h"
#include "Audio/CAudioProcessDef.h"
#include "Audio/CAudioProcessLinkDef.h"
#include "Audio/Processes/CModBypassDef.h"
#include "Audio/Processes/CModDecimatorDef.h"
#include "Audio/Processes/CModFilterFIRDef.h"
#include "Audio/Processes/CModFilterIIRDef.h"
#include "Audio/Processes/CModGainDef.h"
#include "Audio/Processes/CModInterpolatorDef.h"
#include "Audio/Processes/CModKorenDef.h"
#include "Audio/Processes/CModNodeDef.h"
#include "Audio/Processes/CModOutputDef.h"
#include "Audio/Processes/CModPhaseInvDef.h"
#include "Audio/Processes/CModResamplerDef.h"

namespace qln {

namespace {

// The all-null last record marks the end, so a reader can walk the table without knowing its
// length.
const CCreatorRecord kProcessTable[] = {
    {CAudioProcessDef::kTag, &createObjectOf<CAudioProcessDef>, &CAudioProcessDef::declare},
    {CAudioProcessLinkDef::kTag, &createObjectOf<CAudioProcessLinkDef>,
     &CAudioProcessLinkDef::declare},
    {CAudioProcessBypassStateDef::kTag, &createObjectOf<CAudioProcessBypassStateDef>,
     &CAudioProcessBypassStateDef::declare},
    {CModNodeDef::kTag, &createObjectOf<CModNodeDef>, &CModNodeDef::declare},
    {CModOutputDef::kTag, &createObjectOf<CModOutputDef>, &CModOutputDef::declare},
    {CModGainDef::kTag, &createObjectOf<CModGainDef>, &CModGainDef::declare},
    {CModPhaseInvDef::kTag, &createObjectOf<CModPhaseInvDef>, &CModPhaseInvDef::declare},
    {CModBypassDef::kTag, &createObjectOf<CModBypassDef>, &CModBypassDef::declare},
    {CModKorenDef::kTag, &createObjectOf<CModKorenDef>, &CModKorenDef::declare},
    {CModFilterIIRDef::kTag, &createObjectOf<CModFilterIIRDef>, &CModFilterIIRDef::declare},
    {CModFilterFIRDef::kTag, &createObjectOf<CModFilterFIRDef>, &CModFilterFIRDef::declare},
    {CModInterpolatorDef::kTag, &createObjectOf<CModInterpolatorDef>,
     &CModInterpolatorDef::declare},
    {CModDecimatorDef::kTag, &createObjectOf<CModDecimatorDef>, &CModDecimatorDef::declare},
    {CModResamplerDef::kTag, &createObjectOf<CModResamplerDef>, &CModResamplerDef::declare},
    {nullptr, nullptr, nullptr},
};

}  // namespace

const CCreatorRecord* CAudioProcessCreators::table() {
  return kProcessTable;
}

}  // namespace qln
