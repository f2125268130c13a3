#pragma once

#include <cstdint>

namespace qln {

// What an editor object implements to hear the engine's channel and group
// counts and its sample rate through the audio interface client; it
// overrides the answers it wants. [editor thread, under the client's lock]
class CAudioInterfaceFactsListener {
 public:
  virtual ~CAudioInterfaceFactsListener() = default;
  virtual void onInternalChannelCount(std::int32_t) {}
  virtual void onGroupCount(std::int32_t) {}
  // Input and output channel counts.
  virtual void onIoChannelCounts(std::int32_t, std::int32_t) {}
  // Hertz.
  virtual void onSampleRate(double) {}
};

}  // namespace qln
