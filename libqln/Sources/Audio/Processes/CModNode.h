#pragma once

#include "Audio/CAudioProcessBase.h"

namespace qln {

// A junction of the graph (the input of the chain, the branch point before
// oversampling, the join after it): it hands every input port on as the
// output port of the same number, sharing the buffers, so its consumers see
// its input's ports, channels and sample rate. No parameters, no latency.
class CModNode : public CAudioProcessBase {
 public:
  // As many output ports as input ports.
  CErrorPtr prepare(const CAudioProcessSetup& setup) override;
  void process(std::int32_t count) noexcept override;
};

}  // namespace qln
