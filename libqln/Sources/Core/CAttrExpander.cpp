/*
 * Implements the brace expansion: expand finds the innermost brace pair, evaluate splits off the
 * "?" fallback, and lookUp picks one of three lookups by the first character. Each lookup returns
 * the empty text when nothing is found, which is what lets the fallback apply.
 */
#include "Core/CAttrExpander.h"

#include "Core/CObject.h"

namespace qln {

namespace {

std::string objectReference(CObject& object, std::string_view reference) {
  const std::size_t blank = reference.find(CAttrExpander::kRefSeparator);
  if (blank == std::string_view::npos) return std::string();
  CObject* target = object.findObject(reference.substr(0, blank));
  return target ? target->getAttr(reference.substr(blank + 1)) : std::string();
}

std::string inheritedAttr(const CObject& object, std::string_view name) {
  for (const CObject* holder = &object; holder; holder = holder->parent()) {
    if (holder->hasAttr(name)) return holder->getAttr(name);
  }
  return std::string();
}

std::string ownOrInstanceAttr(const CObject& object, std::string_view name) {
  if (object.hasAttr(name)) return object.getAttr(name);
  const CObject* instance = object.root();
  // When the object is its own root, or the root is not a template instance, a missing attribute
  // reads as empty.
  if (instance != &object && instance->isTemplateInstance()) return instance->getAttr(name);
  return std::string();
}

}  // namespace

std::string CAttrExpander::expand(CObject& object, std::string_view value) {
  std::string text(value);
  for (int step = 0; step < kMaxExpansions; ++step) {
    const std::size_t open = text.rfind(kOpen);
    if (open == std::string::npos) break;
    const std::size_t close = text.find(kClose, open);
    if (close == std::string::npos) break;
    const std::string_view expression = std::string_view(text).substr(open + 1, close - open - 1);
    text.replace(open, close - open + 1, evaluate(object, expression));
  }
  return text;
}

std::string CAttrExpander::evaluate(CObject& object, std::string_view expression) {
  const std::size_t mark = expression.find(kFallback);
  std::string value = lookUp(object, expression.substr(0, mark));
  if (value.empty() && mark != std::string_view::npos) value = expression.substr(mark + 1);
  return value;
}

std::string CAttrExpander::lookUp(CObject& object, std::string_view first) {
  if (first.empty()) return std::string();
  switch (first.front()) {
    case kObjectRef:
      return objectReference(object, first.substr(1));
    case kInherited:
      return inheritedAttr(object, first.substr(1));
    default:
      return ownOrInstanceAttr(object, first);
  }
}

}  // namespace qln
