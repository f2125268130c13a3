/*
 * Succeeds while appending no section, which leaves the signal unfiltered.
 */
#include "Audio/Filters/CAudioFilterBypassGen.h"

namespace qln {

bool CAudioFilterBypassGen::generate(const CAudioFilterGenParams&, double,
                                     CAudioFilterSectionList&) const noexcept {
  return true;
}

}  // namespace qln
