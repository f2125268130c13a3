#pragma once

#include <cstdint>

#include "PluginInterface/AAX_ITransport.h"

namespace qln {

// The host's side of one effect instance: what the instance runs at, and
// what the instance tells the host. Owned by the host; outlives the
// instance.
class AAX_IController {
 public:
  virtual ~AAX_IController() = default;

  // In hertz. [any thread]
  virtual int getSampleRate(double& rate) const = 0;
  // The stem formats of the component the instance runs. [any thread]
  virtual int getInputStemFormat(std::uint32_t& format) const = 0;
  virtual int getOutputStemFormat(std::uint32_t& format) const = 0;
  // Null when the host has none. [any thread]
  virtual AAX_ITransport* transport() const = 0;

  // The instance's latency changed to `samples`. Lock-free and
  // allocation-free. [audio thread] or any other
  virtual int setSignalLatency(std::int32_t samples) = 0;
  // Hands the host `bytes` bytes under `packetId`; the host copies them.
  // [any thread, not the audio thread]
  virtual int postPacket(std::uint32_t packetId, const void* data, std::uint32_t bytes) = 0;
  // A user edit gesture on a parameter begins / ends.
  // [host main thread] or [editor thread]
  virtual int beginParameterEdit(const char* identifier) = 0;
  virtual int endParameterEdit(const char* identifier) = 0;

 protected:
  AAX_IController() = default;
  AAX_IController(const AAX_IController&) = default;
  AAX_IController& operator=(const AAX_IController&) = default;
};

}  // namespace qln
