#include "PluginInterface/CPluginLogForwarder.h"

#include "PluginInterface/AAX_Codes.h"

namespace qln {

void CPluginLogForwarder::attach(CACFUnknown* hostContext) {
  detach();
  void* found = nullptr;
  if (hostContext == nullptr ||
      hostContext->queryInterface(kInterfaceIdHostLogSink, &found) != kResultNoError ||
      found == nullptr) {
    return;
  }
  sink = static_cast<CHostLogSink*>(found);
  CDebugLog::instance().setHook(this);
}

void CPluginLogForwarder::detach() {
  if (sink == nullptr) return;
  CDebugLog::instance().setHook(nullptr);
  sink = nullptr;
}

// Called under the log's lock, so `sink` cannot change meanwhile. Progress
// and timing lines stay in the log; the user hears of warnings and errors.
void CPluginLogForwarder::onLogLine(std::string_view line, CDebugLog::CSeverity severity) {
  if (sink != nullptr && severity != CDebugLog::CSeverity::kInfo) {
    sink->onProblem(line.data(), line.size());
  }
}

}  // namespace qln
