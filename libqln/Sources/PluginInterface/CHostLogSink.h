#pragma once

#include <cstddef>

#include "PluginInterface/CACFUnknown.h"

namespace qln {

// The interface a host context answers when the host wants to hear of the
// plug-in's problems (damaged user data, a refused state) as they are logged.
inline constexpr CInterfaceId kInterfaceIdHostLogSink = {
    0x4B031A8B, 0x82FE, 0x4701, {0xAB, 0xF4, 0x5A, 0x32, 0xD5, 0x49, 0xEB, 0xB2}};

// The host's destination for the plug-in's warnings and errors, one log line
// per call. Owned by the host; it outlives the module's start-up to its
// shut-down.
class CHostLogSink {
 public:
  virtual ~CHostLogSink() = default;

  // `text` holds `length` bytes and no line end; it is valid for the call
  // only. [any thread, not the audio thread]
  virtual void onProblem(const char* text, std::size_t length) = 0;

 protected:
  CHostLogSink() = default;
  CHostLogSink(const CHostLogSink&) = default;
  CHostLogSink& operator=(const CHostLogSink&) = default;
};

}  // namespace qln
