#pragma once

#include <cstdint>

#include "PluginInterface/AAX_IController.h"
#include "PluginInterface/AAX_IEffectParameters.h"

namespace qln {

// One editor of an effect instance. Created by the effect's
// CCreateEffectGUIProc; the host deletes it before the instance.
// [host main thread]
class AAX_IEffectGUI {
 public:
  virtual ~AAX_IEffectGUI() = default;

  // Once after creation; both outlive the editor.
  virtual int initialize(AAX_IController* controller, AAX_IEffectParameters* effect) = 0;
  // The host's native window to draw into, or null when the host closes the
  // view.
  virtual int setViewContainer(void* nativeParent) = 0;
  // In pixels.
  virtual int getViewSize(std::int32_t& width, std::int32_t& height) const = 0;

 protected:
  AAX_IEffectGUI() = default;
  AAX_IEffectGUI(const AAX_IEffectGUI&) = default;
  AAX_IEffectGUI& operator=(const AAX_IEffectGUI&) = default;
};

}  // namespace qln
