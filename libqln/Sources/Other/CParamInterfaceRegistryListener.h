#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Core/CError.h"

namespace qln {

class CInputStream;

// What an editor object implements to follow a parameter registry through
// the parameter interface client. [editor thread, under the client's lock]
class CParamInterfaceRegistryListener {
 public:
  // The content of "update-registry".
  struct CState {
    // CParamInterfaceBase::kRegistryMaster or kRegistryPlain.
    std::int32_t flag = 0;
    // The registry's id ("222l").
    std::string registryId;
    // -1 for a registry without programs.
    std::int32_t currentProgram = -1;
    // The Session Bank's programs, full names ("222l:Dense Lows").
    std::vector<std::string> programNames;
  };

  virtual ~CParamInterfaceRegistryListener() = default;
  virtual void onRegistryUpdate(const CState& state) = 0;
  // "registry-data": the answer to the request numbered `request`; `record`
  // stands at the preset or bank record that was asked for. A failure ends
  // the client's current batch of messages.
  virtual CErrorPtr onRegistryData(std::int32_t request, CInputStream& record) = 0;
};

}  // namespace qln
