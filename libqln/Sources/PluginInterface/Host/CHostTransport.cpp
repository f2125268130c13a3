/*
 * Reports the tempo the host last stored, or kResultNotAvailable while it holds NaN.
 */
#include "PluginInterface/Host/CHostTransport.h"

#include <cmath>

#include "PluginInterface/AAX_Codes.h"

namespace qln {

int CHostTransport::getCurrentTempo(double& bpm) const {
  const double now = tempo.load(std::memory_order_relaxed);
  if (std::isnan(now)) return kResultNotAvailable;
  bpm = now;
  return kResultNoError;
}

}  // namespace qln
