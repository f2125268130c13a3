#include "Other/CInterfaceCreators.h"

#include "Other/CAudioInterfaceBase.h"

namespace qln {

namespace {

const CCreatorRecord kInterfaceTable[] = {
    {CAudioInterfaceBase::kTag, &createObjectOf<CAudioInterfaceBase>,
     &CAudioInterfaceBase::declare},
    {nullptr, nullptr, nullptr},
};

}  // namespace

const CCreatorRecord* CInterfaceCreators::table() {
  return kInterfaceTable;
}

}  // namespace qln
