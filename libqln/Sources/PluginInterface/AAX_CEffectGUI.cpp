/*
 * Keeps the host's controller, the effect and the parent window, and runs the view hooks as the
 * host opens and closes the view.
 */
#include "PluginInterface/AAX_CEffectGUI.h"

namespace qln {

int AAX_CEffectGUI::initialize(AAX_IController* controller, AAX_IEffectParameters* instance) {
  if (controller == nullptr || instance == nullptr) return kResultMissingObject;
  host = controller;
  effect = instance;
  return createViewContents();
}

int AAX_CEffectGUI::setViewContainer(void* nativeParent) {
  // The old container is deleted before a new parent is taken, so only one exists at a time; a
  // null argument just closes the view.
  if (parent != nullptr) {
    deleteViewContainer();
    parent = nullptr;
  }
  if (nativeParent == nullptr) return kResultNoError;
  parent = nativeParent;
  const int result = createViewContainer();
  // A failed hook leaves no parent, so viewContainer() reads null again.
  if (result != kResultNoError) parent = nullptr;
  return result;
}

int AAX_CEffectGUI::getViewSize(std::int32_t& width, std::int32_t& height) const {
  width = 0;
  height = 0;
  return kResultNotImplemented;
}

}  // namespace qln
