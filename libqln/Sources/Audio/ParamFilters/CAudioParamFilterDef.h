#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Audio/CAudioParamCollector.h"
#include "Core/CObject.h"

namespace qln {

class CAudioParamFilter;

// The declaration of a parameter filter, a child of a process definition:
// `src` and `dst` name the source and destination parameters relative to
// that process. Each kind of filter derives its own definition, which only
// knows how to make its filter object. Read while the tree is built
// [host main thread].
class CAudioParamFilterDef : public CObject {
 public:
  static constexpr const char* kAttrSrc = "src";
  static constexpr const char* kAttrDst = "dst";
  // Invert and Mult: divide instead of inverting the range or multiplying.
  static constexpr const char* kAttrIsDivision = "is-division";
  static constexpr char kNameSeparator = ',';

  static constexpr const char* kMsgNoSrcParams =
      "@qlnstr_CAudioParamFilterDef_init_NoSrcParams No source parameters defined.";
  static constexpr const char* kMsgNoDstParams =
      "@qlnstr_CAudioParamFilterDef_init_NoDstParams No destination parameters defined.";

  static void declare(CClassDecl& declaration);

  // Splits `src` and `dst`; fails with kMsgNoSrcParams or kMsgNoDstParams
  // when either names nothing.
  CErrorPtr init() override;

  // Makes this definition's filter for one plug-in instance: the parameters
  // are found (or created) through `collector` at `processPath` + "." + name,
  // with `remaps` applied to find their definitions; the filter is then
  // registered on each source and has computed its destinations once. The
  // caller owns the filter, which must be destroyed while its parameters
  // still live and no change of them is in progress: it unregisters itself
  // from its sources then. `created` stays null on failure.
  // [host main thread], while the instance is built.
  CErrorPtr createFilter(CAudioParamCollector& collector, std::string_view processPath,
                         std::unique_ptr<CAudioParamFilter>& created,
                         std::span<const CAudioParamCollector::CRemap> remaps = {});

 protected:
  // A new, uninitialised filter of this definition's kind.
  virtual std::unique_ptr<CAudioParamFilter> makeFilter() const = 0;

 private:
  static std::vector<std::string> splitNames(std::string_view list);
  static CErrorPtr findParams(CAudioParamCollector& collector, std::string_view processPath,
                              const std::vector<std::string>& names,
                              std::span<const CAudioParamCollector::CRemap> remaps,
                              std::vector<CAudioParam*>& found);

  std::vector<std::string> sources;
  std::vector<std::string> destinations;
};

}  // namespace qln
