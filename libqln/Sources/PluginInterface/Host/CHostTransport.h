#pragma once

#include <atomic>
#include <limits>

#include "PluginInterface/AAX_ITransport.h"

namespace qln {

// The host's transport: a tempo the host sets, or none.
class CHostTransport final : public AAX_ITransport {
 public:
  int getCurrentTempo(double& bpm) const override;

  // In beats per minute; NaN for none. [any thread]
  void setTempo(double bpm) { tempo.store(bpm, std::memory_order_relaxed); }

 private:
  // One atomic, so a reader never sees a tempo and its absence mixed.
  std::atomic<double> tempo{std::numeric_limits<double>::quiet_NaN()};
};

}  // namespace qln
