/*
 * Builds the editor's view tree for a window the host hands over, and tears it down again.
 * createViewContainer builds at most once per window through createView. createView reads the
 * effect instance pointer from the host's custom data, creates the root, copies the connector
 * token from the instance's object tree, passes the window handle and plug-in technology as
 * attributes, loads the view definition, initialises the tree and finds the window renderer.
 * deleteViewContainer clears the renderer pointer before releasing the tree, and the destructor
 * calls it.
 */
#include "Audio/AAX/CAudioWrapperAAXEditor.h"

#include <cstdint>
#include <string>

#include "Audio/AAX/CAudioWrapperAAX.h"
#include "Core/CApplication.h"
#include "Core/CInstanceRoot.h"
#include "Core/CObject.h"
#include "Core/CXMLDataLoader.h"
#include "Other/CParamInterfaceBaseConnector.h"

namespace qln {

AAX_IEffectGUI* CAudioWrapperAAXEditor::create() {
  return new CAudioWrapperAAXEditor;
}

CAudioWrapperAAXEditor::~CAudioWrapperAAXEditor() {
  deleteViewContainer();
}

CObject* CAudioWrapperAAXEditor::viewRoot() const {
  return root.get();
}

int CAudioWrapperAAXEditor::createViewContainer() {
  // A tree already exists, so a second call for the same window keeps it instead of building
  // another.
  if (root) return kResultNoError;
  if (CErrorPtr error = createView()) {
    error.report();
    // Drops the partly built root so that viewRoot returns null after a failure.
    deleteViewContainer();
    return kResultMissingObject;
  }
  return kResultNoError;
}

void CAudioWrapperAAXEditor::deleteViewContainer() {
  // The renderer pointer points into the tree, so it is cleared before the tree is released.
  windowRenderer = nullptr;
  root.reset();
}

void CAudioWrapperAAXEditor::setRootAttr(CObject& target, const char* name,
                                         const std::string& value) {
  if (CErrorPtr error = target.setAttr(name, value)) error.report();
}

CErrorPtr CAudioWrapperAAXEditor::createView() {
  CAudioWrapperAAX* instance = nullptr;
  std::uint32_t written = 0;
  // The host copies the instance pointer's own bytes into `instance`.
  const int result = effectParameters()->getCustomData(CAudioWrapperAAX::kCustomDataInstance,
                                                       sizeof(instance), &instance, written);
  if (result != kResultNoError || instance == nullptr || instance->pluginObject() == nullptr) {
    return QLN_ERROR(kMsgNoInstance);
  }
  QLN_TRY(CApplication::instance()->initRootObject(root, ""));
  // The engine's base connector published its token on the outermost
  // object of the instance's tree that carries it.
  for (CObject* object = instance->pluginObject(); object != nullptr; object = object->parent()) {
    if (object->hasAttr(CParamInterfaceBaseConnector::kAttrRootPtr)) {
      setRootAttr(*root, CParamInterfaceBaseConnector::kAttrRootPtr,
                  object->getAttr(CParamInterfaceBaseConnector::kAttrRootPtr));
      // The walk climbs from the plug-in object through its parents and takes the first object it
      // meets that carries the attribute.
      break;
    }
  }
  setRootAttr(*root, kAttrParentWindow,
              std::to_string(reinterpret_cast<std::uintptr_t>(viewContainer())));
  setRootAttr(*root, kAttrPluginTech, kPluginTech);
  QLN_TRY(CXMLDataLoader::loadXMLData(kViewDefinition, *root));
  // Runs only after every attribute and the loaded definition are in place.
  QLN_TRY(root->initialize());
  // Checked as a plain object until the window renderer's class exists.
  QLN_TRY(root->findObjectChecked(kWindowRendererPath, windowRenderer));
  return nullptr;
}

}  // namespace qln
