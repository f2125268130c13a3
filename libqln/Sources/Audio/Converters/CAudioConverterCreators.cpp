#include "Audio/Converters/CAudioConverterCreators.h"

#include "Audio/Converters/CAudioParamConverterBW.h"
#include "Audio/Converters/CAudioParamConverterEnum.h"
#include "Audio/Converters/CAudioParamConverterFreq.h"
#include "Audio/Converters/CAudioParamConverterGain.h"
#include "Audio/Converters/CAudioParamConverterPercent.h"
#include "Audio/Converters/CAudioParamConverterReal.h"
#include "Audio/Converters/CAudioParamConverterText.h"
#include "Audio/Converters/CAudioParamConverterTime.h"

namespace qln {

namespace {

const CCreatorRecord kConverterTable[] = {
    {CAudioParamConverterBW::kTag, &createObjectOf<CAudioParamConverterBW>, &CObject::declare},
    {CAudioParamConverterEnum::kTag, &createObjectOf<CAudioParamConverterEnum>,
     &CAudioParamConverterEnum::declare},
    {CAudioParamConverterFreq::kTag, &createObjectOf<CAudioParamConverterFreq>, &CObject::declare},
    {CAudioParamConverterGain::kTag, &createObjectOf<CAudioParamConverterGain>, &CObject::declare},
    {CAudioParamConverterPercent::kTag, &createObjectOf<CAudioParamConverterPercent>,
     &CObject::declare},
    {CAudioParamConverterReal::kTag, &createObjectOf<CAudioParamConverterReal>, &CObject::declare},
    {CAudioParamConverterText::kTag, &createObjectOf<CAudioParamConverterText>, &CObject::declare},
    {CAudioParamConverterTime::kTag, &createObjectOf<CAudioParamConverterTime>, &CObject::declare},
    {nullptr, nullptr, nullptr},
};

}  // namespace

const CCreatorRecord* CAudioConverterCreators::table() {
  return kConverterTable;
}

}  // namespace qln
