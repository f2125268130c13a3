#pragma once

namespace qln {

// The host's transport, as far as an effect asks it.
class AAX_ITransport {
 public:
  virtual ~AAX_ITransport() = default;

  // In beats per minute; kResultNotAvailable while the host knows none.
  // Lock-free. [audio thread] or any other
  virtual int getCurrentTempo(double& bpm) const = 0;

 protected:
  AAX_ITransport() = default;
  AAX_ITransport(const AAX_ITransport&) = default;
  AAX_ITransport& operator=(const AAX_ITransport&) = default;
};

}  // namespace qln
