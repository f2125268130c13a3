/*
 * Fills and queries the three name-keyed maps of a class declaration. Adders use insert_or_assign,
 * so a derived class's declare, running after its base's, overrides same-named entries; lookups
 * use the transparent comparator, so string_view names need no temporary string.
 */
#include "Core/CClassDecl.h"

namespace qln {

void CClassDecl::addAttrHandler(std::string name, CAttrHandlerFn handler,
                                CSourceLocation declaredAt) {
  attrHandlers.insert_or_assign(std::move(name), CAttrHandler{handler, declaredAt});
}

void CClassDecl::addEventHandler(std::string name, CEventHandlerFn handler, unsigned flags) {
  eventHandlers.insert_or_assign(std::move(name), CEventHandler{handler, flags});
}

void CClassDecl::addAttr(std::string name, std::optional<std::string> sameAsAbsent) {
  plainAttrs.insert_or_assign(std::move(name), std::move(sameAsAbsent));
  // Any plain attribute turns listing on, after which declaresAttr reports names in neither map as
  // stray.
  listing = true;
}

void CClassDecl::addAttrs(std::initializer_list<const char*> names) {
  for (const char* name : names) addAttr(name);
}

void CClassDecl::addAttrs(std::initializer_list<const char*> names,
                          const std::string& sameAsAbsent) {
  for (const char* name : names) addAttr(name, sameAsAbsent);
}

bool CClassDecl::declaresAttr(std::string_view name) const {
  return plainAttrs.find(name) != plainAttrs.end() || attrHandlers.find(name) != attrHandlers.end();
}

bool CClassDecl::isSameAsAbsent(std::string_view name, std::string_view value) const {
  const auto found = plainAttrs.find(name);
  // An attribute declared without such a value, or known only through a handler, never counts as
  // absent.
  return found != plainAttrs.end() && found->second && *found->second == value;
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
