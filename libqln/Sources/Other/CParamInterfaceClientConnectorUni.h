#pragma once

#include <string_view>

#include "Other/CParamInterfaceClientConnector.h"

namespace qln {

class CTimerQueued;

// The in-process client connector (tag
// "other:param-interface-client-connector-uni"). It attaches to the base
// connector named by `base-connector`, resolved from the root published
// under CParamInterfaceBaseConnector::kAttrRootPtr when its own tree's roots
// carry that attribute, else from its own tree. A timer child of tag
// `timer-tag` ("core:timer" when empty) ticking `fps` times a second moves
// its queued messages to the pending list, raising
// "process-base-data-proxy" after each. [editor thread]
class CParamInterfaceClientConnectorUni : public CParamInterfaceClientConnector {
 public:
  static constexpr const char* kTag = "other:param-interface-client-connector-uni";
  static constexpr const char* kAttrBaseConnector = "base-connector";
  static constexpr const char* kAttrFps = "fps";
  static constexpr const char* kAttrTimerTag = "timer-tag";
  static constexpr const char* kTimerName = "timer";
  // The handler of the timer's tick.
  static constexpr const char* kEventOnTimer = "on-timer";

  CParamInterfaceClientConnectorUni();
  // Detaches from the base connector, dropping what is queued there.
  ~CParamInterfaceClientConnectorUni() override;

  static void declare(CClassDecl& declaration);

  // Resolves and attaches to the base connector, then creates the timer.
  CErrorPtr init() override;

  CErrorPtr sendToBase(const CParamInterfaceMessage& message) override;
  void onBaseConnectorGone(CParamInterfaceBaseConnector& gone) override;

  // What a timer tick does: moves every queued message to the pending list
  // and executes it. Failures are written to the debug log and the rest is
  // still delivered.
  void deliverQueued();

  CParamInterfaceBaseConnector* baseConnector() const { return connector; }
  CTimerQueued* timer() const { return deliveryTimer; }

 private:
  CErrorPtr setFps(std::string_view value);
  CErrorPtr onTimer(CEventParams& params, CObject* sender);
  CErrorPtr resolveBaseConnector();
  CErrorPtr createTimer();

  CParamInterfaceBaseConnector* connector = nullptr;
  CTimerQueued* deliveryTimer = nullptr;
};

}  // namespace qln
