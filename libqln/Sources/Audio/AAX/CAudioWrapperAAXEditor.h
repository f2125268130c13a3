#pragma once

#include <memory>

#include "Core/CError.h"
#include "PluginInterface/AAX_CEffectGUI.h"

namespace qln {

class CInstanceRoot;
class CObject;

// The editor of a CAudioWrapperAAX: when the host hands it a window, it
// builds its own view tree from "UserInterface.xml", connected to the
// instance's engine through the published base connector root. The tree
// lives until the host takes the window back. [host main thread]
class CAudioWrapperAAXEditor : public AAX_CEffectGUI {
 public:
  static constexpr const char* kAttrParentWindow = "ParentWindow";
  static constexpr const char* kAttrPluginTech = "plugin-tech";
  // The host technology the view tree is told it runs under.
  static constexpr const char* kPluginTech = "AAX PlugIn Technology by Avid";
  static constexpr const char* kViewDefinition = "UserInterface.xml";
  static constexpr const char* kWindowRendererPath = "ui.main-window.window-renderer";

  static constexpr const char* kMsgNoInstance =
      "@qlnstr_CAudioWrapperAAXEditor_createViewContainer_NoInstance The effect instance is not "
      "available to the editor.";

  static AAX_IEffectGUI* create();

  CAudioWrapperAAXEditor() = default;
  ~CAudioWrapperAAXEditor() override;

  // The view tree's root; null while no view exists.
  CObject* viewRoot() const;

 protected:
  // Builds the view tree once per window; a failure is reported, leaves no
  // tree and gives kResultMissingObject.
  int createViewContainer() override;
  void deleteViewContainer() override;

 private:
  CErrorPtr createView();
  // Logs a failure to set an attribute; the view is built regardless.
  static void setRootAttr(CObject& root, const char* name, const std::string& value);

  std::unique_ptr<CInstanceRoot> root;
  CObject* windowRenderer = nullptr;
};

}  // namespace qln
