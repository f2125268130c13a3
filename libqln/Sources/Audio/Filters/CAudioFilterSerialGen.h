#pragma once

#include <vector>

#include "Audio/Filters/CAudioFilterGen.h"

namespace qln {

class CAudioFilterSerialGenItem;

// Generators in series (tag "audio:fltgen-serial"): each child
// CAudioFilterSerialGenItem's generator appends its sections in turn, at its
// adjusted frequency, into the same list.
class CAudioFilterSerialGen : public CAudioFilterGen {
 public:
  static constexpr const char* kTag = "audio:fltgen-serial";

  static constexpr const char* kMsgCycle =
      "@qlnstr_CAudioFilterSerialGen_initChilds_Cycle Serial filter generator '%1' contains "
      "itself.";

  // Collects the stages; fails with kMsgCycle when following the stages'
  // generators leads back to a serial generator already on the way, which
  // would never finish generating.
  CErrorPtr initChilds() override;
  // [any thread]
  bool generate(const CAudioFilterGenParams& params, double sampleRate,
                CAudioFilterSectionList& sections) const noexcept override;

 private:
  static bool leadsBack(CAudioFilterSerialGen& gen, std::vector<const CAudioFilterSerialGen*>& way);

  std::vector<const CAudioFilterSerialGenItem*> stages;
};

}  // namespace qln
