#pragma once

#include <cstdint>

#include "PluginInterface/AAX_Codes.h"
#include "PluginInterface/AAX_IEffectGUI.h"

namespace qln {

// The plug-in side base of an editor: keeps the controller, the effect
// instance and the host's parent window, and calls the view hooks when the
// host hands a window over or takes it back. A binding that created a view
// container deletes it in its own destructor, as this one cannot call its
// hooks.
class AAX_CEffectGUI : public AAX_IEffectGUI {
 public:
  AAX_CEffectGUI() = default;
  AAX_CEffectGUI(const AAX_CEffectGUI&) = delete;
  AAX_CEffectGUI& operator=(const AAX_CEffectGUI&) = delete;

  // Keeps both (neither may be null), then runs createViewContents.
  int initialize(AAX_IController* controller, AAX_IEffectParameters* effect) override;
  // A new parent first deletes the view container of the old one; a failed
  // createViewContainer leaves no parent.
  int setViewContainer(void* nativeParent) override;
  // 0 x 0 and kResultNotImplemented unless overridden.
  int getViewSize(std::int32_t& width, std::int32_t& height) const override;

 protected:
  // The view tree, once per editor.
  virtual int createViewContents() { return kResultNoError; }
  // The window inside viewContainer().
  virtual int createViewContainer() { return kResultNoError; }
  virtual void deleteViewContainer() {}

  AAX_IController* controller() const { return host; }
  AAX_IEffectParameters* effectParameters() const { return effect; }
  // The host's native parent window; null while the view is closed.
  void* viewContainer() const { return parent; }

 private:
  AAX_IController* host = nullptr;
  AAX_IEffectParameters* effect = nullptr;
  void* parent = nullptr;
};

}  // namespace qln
