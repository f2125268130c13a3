#include "Core/CClassDecl.h"

namespace qln {

void CClassDecl::addAttrHandler(std::string name, CAttrHandlerFn handler,
                                CSourceLocation declaredAt) {
  attrHandlers.insert_or_assign(std::move(name), CAttrHandler{handler, declaredAt});
}

void CClassDecl::addEventHandler(std::string name, CEventHandlerFn handler, unsigned flags) {
  eventHandlers.insert_or_assign(std::move(name), CEventHandler{handler, flags});
}

const CAttrHandler* CClassDecl::findAttrHandler(std::string_view name) const {
  const auto found = attrHandlers.find(name);
  return found == attrHandlers.end() ? nullptr : &found->second;
}

const CEventHandler* CClassDecl::findEventHandler(std::string_view name) const {
  const auto found = eventHandlers.find(name);
  return found == eventHandlers.end() ? nullptr : &found->second;
}

}  // namespace qln
