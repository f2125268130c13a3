#pragma once

#include "Audio/Processes/CModNode.h"

namespace qln {

// The output process: hands its inputs on as its outputs, which the driver
// copies to the host. It is a node of its own class so that the driver can
// tell that the process it was given is the output process.
class CModOutput : public CModNode {};

}  // namespace qln
