/*
 * Wires a doubler object: declare routes changes of `value` to onValue, init resolves the
 * comma-separated target paths into object pointers and pushes the current value once, and later
 * changes go through copyTo to each resolved target.
 */
#include "Core/CAttrDoubler.h"
#include "Core/CTextTrim.h"

namespace qln {

void CAttrDoubler::declare(CClassDecl& declaration) {
  CObject::declare(declaration);
  declaration.addAttrMethod<&CAttrDoubler::onValue>(kAttrValue, QLN_HERE);
}

CErrorPtr CAttrDoubler::init() {
  QLN_TRY(CObject::init());
  targets.clear();
  targetAttr = getAttr(kAttrAttr);
  const std::string paths = getAttr(kAttrTarget);
  std::string_view rest(paths);
  while (!rest.empty()) {
    const std::size_t separator = rest.find(kTargetSeparator);
    const std::string_view path = CTextTrim::trimmed(rest.substr(0, separator));
    // With no comma left, rest becomes empty and the loop ends after this path; in "a, ,b" the
    // blank middle path is skipped.
    rest = separator == std::string_view::npos ? std::string_view() : rest.substr(separator + 1);
    if (path.empty()) continue;
    CObject* target = findObject(path);
    if (!target) return QLN_ERROR(kMsgTargetNotFound, path);
    targets.push_back(target);
  }
  if (targets.empty()) return QLN_ERROR(kMsgNoTargets);
  QLN_TRY(copyTo(getAttr(kAttrValue)));
  return nullptr;
}

CErrorPtr CAttrDoubler::onValue(std::string_view value) {
  QLN_TRY(copyTo(value));
  return nullptr;
}

CErrorPtr CAttrDoubler::copyTo(std::string_view value) {
  for (CObject* target : targets) QLN_TRY(target->setAttr(targetAttr, value));
  return nullptr;
}

}  // namespace qln
