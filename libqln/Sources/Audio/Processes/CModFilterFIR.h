#pragma once

#include <cstdint>

#include "Audio/CAudioProcessTerminal.h"
#include "Audio/Processes/CModFilterFIRModule.h"

namespace qln {

// The FIR filter process: one CModFilterFIRModule per channel and stack
// copy; one input port, one output port.
//
// A resampler folds its x2 stages' rate changers into their filters
// (setRateChange), so that only the kept samples are computed: process(count)
// then writes count samples from count / 2 inputs (interpolation) or from
// 2 count inputs (decimation), as the changer and the filter in series would.
class CModFilterFIR : public CAudioProcessTerminal<CModFilterFIRModule> {
 public:
  // [host main thread], before prepare().
  void setRateChange(CModFilterFIRRateChange::CKind kind) { change.kind = kind; }
  // Decimation: 1 keeps the odd-numbered samples, 0 the even ones.
  // [audio thread, between blocks]
  void setDecimationPhase(std::int32_t phase) { change.phase = phase; }
  const CModFilterFIRRateChange& rateChange() const { return change; }

 private:
  CModFilterFIRRateChange change;
};

}  // namespace qln
