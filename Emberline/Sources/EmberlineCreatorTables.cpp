/*
 * Collects the product's creator tables into one static array, handed out as a span in the
 * header's order.
 */
#include "EmberlineCreatorTables.h"

#include "Audio/CAudioParamCreators.h"
#include "Audio/CAudioParamLinkCreators.h"
#include "Audio/CAudioProcessCreators.h"
#include "Audio/CAudioVizCreators.h"
#include "Audio/Converters/CAudioConverterCreators.h"
#include "Audio/Filters/CAudioFilterCreators.h"
#include "Other/CInterfaceCreators.h"
#include "UI/CUICreators.h"

std::span<const qln::CCreatorRecord* const> emberlineCreatorTables() {
  // Initialised once on the first call, as a function-local static. The returned span points into
  // it and stays valid for the program's life.
  static const qln::CCreatorRecord* const kTables[] = {
      qln::CAudioConverterCreators::table(), qln::CAudioParamCreators::table(),
      qln::CAudioParamLinkCreators::table(), qln::CInterfaceCreators::table(),
      qln::CAudioFilterCreators::table(),    qln::CAudioProcessCreators::table(),
      qln::CAudioVizCreators::table(),       qln::CUICreators::table(),
  };
  return kTables;
}
