#pragma once

#include <string_view>

#include "Core/CDebugLog.h"
#include "PluginInterface/CACFUnknown.h"
#include "PluginInterface/CHostLogSink.h"

namespace qln {

// The module's side of CHostLogSink: hooked into the module's own debug log
// from start-up to shut-down, it hands the host the lines that report a
// problem. A host that does not answer kInterfaceIdHostLogSink hears
// nothing, and the log goes on as before.
class CPluginLogForwarder : public CDebugLog::CHook {
 public:
  CPluginLogForwarder() = default;
  ~CPluginLogForwarder() override { detach(); }
  CPluginLogForwarder(const CPluginLogForwarder&) = delete;
  CPluginLogForwarder& operator=(const CPluginLogForwarder&) = delete;

  // Asks `hostContext` (may be null) for its sink and hooks the log when it
  // has one. [host main thread]
  void attach(CACFUnknown* hostContext);
  // Unhooks the log, if this forwarder hooked it. [host main thread]
  void detach();

  void onLogLine(std::string_view line, CDebugLog::CSeverity severity) override;

 private:
  CHostLogSink* sink = nullptr;
};

}  // namespace qln
