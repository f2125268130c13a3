/*
 * Builds the remap pairs of an audio:param-remap node and turns their relative names into full
 * paths. initChilds collects pairs from the orig/new attributes and then from each child's value
 * list through parseList, and replaces the stored pairs only when every entry read and at least
 * one pair resulted; origPath and standInPath both go through resolve.
 */
#include "Audio/CAudioParamRemapDef.h"
#include "Core/CTextTrim.h"

namespace qln {

void CAudioParamRemapDef::declare(CClassDecl& declaration) {
  CObject::declare(declaration);
  declaration.addAttrs({kAttrOrig, kAttrNew});
}

CErrorPtr CAudioParamRemapDef::initChilds() {
  QLN_TRY(CObject::initChilds());
  std::vector<CPair> read;
  const std::string orig(CTextTrim::trimmed(getAttr(kAttrOrig)));
  const std::string standIn(CTextTrim::trimmed(getAttr(kAttrNew)));
  // A pair with a blank orig or new attribute is skipped, not refused, so a node may rely on its
  // children's lists alone.
  if (!orig.empty() && !standIn.empty()) read.push_back({orig, standIn});
  for (const CObjectPtr& child : children()) {
    if (child->hasAttr(kAttrValue)) QLN_TRY(parseList(child->getAttr(kAttrValue), read));
  }
  if (read.empty()) return QLN_ERROR(kMsgNoRemapsDefined);
  remaps = std::move(read);
  return nullptr;
}

// Blank entries (after the last ";") are skipped.
CErrorPtr CAudioParamRemapDef::parseList(std::string_view list, std::vector<CPair>& out) {
  while (!list.empty()) {
    const std::size_t end = list.find(kEntryEnd);
    const std::string_view entry = CTextTrim::trimmed(list.substr(0, end));
    list = end == std::string_view::npos ? std::string_view() : list.substr(end + 1);
    if (entry.empty()) continue;
    const std::size_t separator = entry.find(kEntrySeparator);
    // Exactly one separator per entry: "a = b" gives ("a", "b"), while "a = b = c" or "a" fails
    // with the whole entry in the message.
    const bool single = separator != std::string_view::npos &&
                        entry.find(kEntrySeparator, separator + 1) == std::string_view::npos;
    const std::string_view orig = single ? CTextTrim::trimmed(entry.substr(0, separator)) : "";
    const std::string_view standIn = single ? CTextTrim::trimmed(entry.substr(separator + 1)) : "";
    if (orig.empty() || standIn.empty()) return QLN_ERROR(kMsgInvalidRemap, entry);
    out.push_back({std::string(orig), std::string(standIn)});
  }
  return nullptr;
}

std::string CAudioParamRemapDef::resolve(std::string_view base, std::string_view name) {
  while (!name.empty() && name.front() == kParentMark) {
    name.remove_prefix(1);
    const std::size_t last = base.rfind(kPathSeparator);
    // With no separator left the base empties, so "^^c" from "a.b" gives "c" and further marks
    // stay at the empty root.
    base = last == std::string_view::npos ? std::string_view() : base.substr(0, last);
  }
  std::string path(base);
  if (!path.empty() && !name.empty()) path += kPathSeparator;
  path += name;
  return path;
}

std::string CAudioParamRemapDef::origPath(std::string_view processPath, const CPair& pair) {
  return resolve(processPath, pair.orig);
}

std::string CAudioParamRemapDef::standInPath(std::string_view processPath, const CPair& pair) {
  return resolve(processPath, pair.standIn);
}

}  // namespace qln
