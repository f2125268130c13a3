#include "PluginInterface/CPluginLogForwarder.h"

#include "PluginInterface/AAX_Codes.h"

namespace qln {

namespace {

// Every framework error message starts with its identifier; progress and
// timing lines have none.
constexpr std::string_view kErrorIdentifierPrefix = "@qlnstr_";

}  // namespace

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

bool CPluginLogForwarder::isProblem(std::string_view line) {
  return line.find(kErrorIdentifierPrefix) != std::string_view::npos;
}

// Called under the log's lock, so `sink` cannot change meanwhile.
void CPluginLogForwarder::onLogLine(std::string_view line) {
  if (sink != nullptr && isProblem(line)) sink->onProblem(line.data(), line.size());
}

}  // namespace qln
