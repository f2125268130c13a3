/*
 * Lists the value converters as creator records. Each record pairs a class tag with a factory made
 * from createObjectOf and with that class's declare function. table() hands out the static array
 * itself, which carries no length, so the all-null record at its end is the only mark of where it
 * stops.
 */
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

// Keep new entries in tag order, as the header promises, and always place them before the closing
// all-null record.
const CCreatorRecord kConverterTable[] = {
    {CAudioParamConverterBW::kTag, &createObjectOf<CAudioParamConverterBW>,
     &CAudioParamConverterBW::declare},
    {CAudioParamConverterEnum::kTag, &createObjectOf<CAudioParamConverterEnum>,
     &CAudioParamConverterEnum::declare},
    {CAudioParamConverterFreq::kTag, &createObjectOf<CAudioParamConverterFreq>,
     &CAudioParamConverterFreq::declare},
    {CAudioParamConverterGain::kTag, &createObjectOf<CAudioParamConverterGain>,
     &CAudioParamConverterGain::declare},
    {CAudioParamConverterPercent::kTag, &createObjectOf<CAudioParamConverterPercent>,
     &CAudioParamConverterPercent::declare},
    {CAudioParamConverterReal::kTag, &createObjectOf<CAudioParamConverterReal>,
     &CAudioParamConverterReal::declare},
    {CAudioParamConverterText::kTag, &createObjectOf<CAudioParamConverterText>,
     &CAudioParamConverterText::declare},
    {CAudioParamConverterTime::kTag, &createObjectOf<CAudioParamConverterTime>,
     &CAudioParamConverterTime::declare},
    {nullptr, nullptr, nullptr},
};

}  // namespace

// The array is static, so the returned pointer stays valid for the whole program.
const CCreatorRecord* CAudioConverterCreators::table() {
  return kConverterTable;
}

}  // namespace qln
