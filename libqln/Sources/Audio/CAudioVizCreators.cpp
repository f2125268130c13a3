/*
 * Lists the visualisation creator records: the collector's tag with its factory and declaration,
 * ended by an all-null record.
 */
#include "Audio/CAudioVizCreators.h"

#include "Audio/CAudioVizCollector.h"

namespace qln {

namespace {

const CCreatorRecord kVizTable[] = {
    {CAudioVizCollector::kTag, &createObjectOf<CAudioVizCollector>, &CAudioVizCollector::declare},
    {nullptr, nullptr, nullptr},
};

}  // namespace

const CCreatorRecord* CAudioVizCreators::table() {
  return kVizTable;
}

}  // namespace qln
