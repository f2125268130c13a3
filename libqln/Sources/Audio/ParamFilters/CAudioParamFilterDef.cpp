/*
 * Turns a filter declaration's `src` and `dst` attributes into name lists at init. For each
 * plug-in instance, it then resolves those names to parameters under a process path and passes
 * them to a new filter of the subclass's kind, which makeFilter() supplies. createFilter() relies
 * on a successful init() for its lists.
 */
#include "Audio/ParamFilters/CAudioParamFilterDef.h"

#include "Audio/ParamFilters/CAudioParamFilter.h"
#include "Core/CTextTrim.h"

namespace qln {

void CAudioParamFilterDef::declare(CClassDecl& declaration) {
  CObject::declare(declaration);
  declaration.addAttrs({kAttrSrc, kAttrDst});
}

CErrorPtr CAudioParamFilterDef::init() {
  QLN_TRY(CObject::init());
  // Both lists are checked before either member is set, so a failed init leaves the stored lists
  // untouched.
  std::vector<std::string> readSources = splitNames(getAttr(kAttrSrc));
  if (readSources.empty()) return QLN_ERROR(kMsgNoSrcParams);
  std::vector<std::string> readDestinations = splitNames(getAttr(kAttrDst));
  if (readDestinations.empty()) return QLN_ERROR(kMsgNoDstParams);
  sources = std::move(readSources);
  destinations = std::move(readDestinations);
  return nullptr;
}

// Blank entries ("a,,b", a trailing comma) name nothing.
std::vector<std::string> CAudioParamFilterDef::splitNames(std::string_view list) {
  std::vector<std::string> names;
  // Each pass trims the text before the next separator, or all that is left once find() gives
  // npos, and keeps it only if non-empty: " a , ,b," yields {"a", "b"}.
  while (!list.empty()) {
    const std::size_t end = list.find(kNameSeparator);
    const std::string_view name = CTextTrim::trimmed(list.substr(0, end));
    if (!name.empty()) names.emplace_back(name);
    list = end == std::string_view::npos ? std::string_view() : list.substr(end + 1);
  }
  return names;
}

CErrorPtr CAudioParamFilterDef::findParams(CAudioParamCollector& collector,
                                           std::string_view processPath,
                                           const std::vector<std::string>& names,
                                           std::span<const CAudioParamCollector::CRemap> remaps,
                                           std::vector<CAudioParam*>& found) {
  // Parameters are appended in the order of `names`; the first failed lookup returns at once,
  // leaving `found` with only the names before it.
  for (const std::string& name : names) {
    std::string path(processPath);
    path += CAudioParamCollector::kPathSeparator;
    path += name;
    CAudioParam* param = nullptr;
    QLN_TRY(collector.findParam(path, remaps, param));
    found.push_back(param);
  }
  return nullptr;
}

CErrorPtr CAudioParamFilterDef::createFilter(CAudioParamCollector& collector,
                                             std::string_view processPath,
                                             std::unique_ptr<CAudioParamFilter>& created,
                                             std::span<const CAudioParamCollector::CRemap> remaps) {
  // Cleared first, so every failure below leaves `created` null.
  created.reset();
  std::unique_ptr<CAudioParamFilter> filter = makeFilter();
  // The counts are checked before any parameter is created for them.
  QLN_TRY(filter->checkCounts(static_cast<std::int32_t>(sources.size()),
                              static_cast<std::int32_t>(destinations.size())));
  std::vector<CAudioParam*> sourceParams;
  std::vector<CAudioParam*> destinationParams;
  QLN_TRY(findParams(collector, processPath, sources, remaps, sourceParams));
  QLN_TRY(findParams(collector, processPath, destinations, remaps, destinationParams));
  // Ownership passes to the caller only after the filter's own init has succeeded.
  QLN_TRY(filter->init(*this, std::move(sourceParams), std::move(destinationParams)));
  created = std::move(filter);
  return nullptr;
}

}  // namespace qln
