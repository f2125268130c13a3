/*
 * Supplies the creator table for the parameter interface, pairing each of its four object tags
 * with a factory that builds that class and the function that declares its attributes and events.
 */
#include "Other/CInterfaceCreators.h"

#include "Other/CAudioInterfaceBase.h"
#include "Other/CAudioInterfaceClient.h"
#include "Other/CParamInterfaceBaseConnectorUni.h"
#include "Other/CParamInterfaceClientConnectorUni.h"

namespace qln {

namespace {

// The trailing all-null record marks the table's end, since the array is handed out without a
// separate length.
const CCreatorRecord kInterfaceTable[] = {
    {CAudioInterfaceBase::kTag, &createObjectOf<CAudioInterfaceBase>,
     &CAudioInterfaceBase::declare},
    {CAudioInterfaceClient::kTag, &createObjectOf<CAudioInterfaceClient>,
     &CAudioInterfaceClient::declare},
    {CParamInterfaceBaseConnectorUni::kTag, &createObjectOf<CParamInterfaceBaseConnectorUni>,
     &CParamInterfaceBaseConnectorUni::declare},
    {CParamInterfaceClientConnectorUni::kTag, &createObjectOf<CParamInterfaceClientConnectorUni>,
     &CParamInterfaceClientConnectorUni::declare},
    {nullptr, nullptr, nullptr},
};

}  // namespace

// Returns the static array itself, so the pointer stays valid for the whole run of the program.
const CCreatorRecord* CInterfaceCreators::table() {
  return kInterfaceTable;
}

}  // namespace qln
