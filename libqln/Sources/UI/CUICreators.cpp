/*
 * Publishes the UI module's creator table, listing the viz exchange by tag; a null record ends the
 * table.
 */
#include "UI/CUICreators.h"

#include "UI/CVizExchange.h"

namespace qln {

namespace {

const CCreatorRecord kUITable[] = {
    {CVizExchange::kTag, &createObjectOf<CVizExchange>, &CVizExchange::declare},
    {nullptr, nullptr, nullptr},
};

}  // namespace

const CCreatorRecord* CUICreators::table() {
  return kUITable;
}

}  // namespace qln
