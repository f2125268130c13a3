/*
 * Reads the attributes common to every process definition into typed fields. init() calls
 * readAttributes(), which first checks the stack index shift and then reads the flags, parameter
 * names, bypass-state id, input combine mode and crossfade length. An error is tagged with the
 * definition's full name.
 */
#include "Audio/CAudioProcessDefBase.h"

#include <algorithm>

namespace qln {

void CAudioProcessDefBase::declare(CClassDecl& declaration) {
  CObject::declare(declaration);
  // Empty reads as none, false, 0 or the sum, as when absent.
  declaration.addAttrs(
      {kAttrMultibandFreqParam, kAttrMultibandCountParam, kAttrStackParam, kAttrIsStacked,
       kAttrIsSmoothUpdate, kAttrStackIndexShift, kAttrIsMultiband, kAttrIsTerminalWhole,
       kAttrIsChannelStack, kAttrIsPrototype, kAttrIsOutOfOrder, kAttrBypassStateId,
       kAttrIsCompInput, kAttrInputComboMode, kAttrXfadeLength},
      std::string());
}

CErrorPtr CAudioProcessDefBase::init() {
  QLN_TRY(CObject::init());
  if (CErrorPtr error = readAttributes()) {
    // The context names this definition so that a load error can be traced to its node in the
    // tree.
    error->setContext(fullName());
    return QLN_PASS(error);
  }
  return nullptr;
}

CErrorPtr CAudioProcessDefBase::readAttributes() {
  // The shift is checked first; on error the other fields are not read and keep their earlier
  // values.
  QLN_TRY(readStackIndexShift());
  mbFreqParam = getAttr(kAttrMultibandFreqParam);
  mbCountParam = getAttr(kAttrMultibandCountParam);
  stackParamName = getAttr(kAttrStackParam);
  stacked = getAttrBool(kAttrIsStacked);
  smoothUpdate = getAttrBool(kAttrIsSmoothUpdate);
  multiband = getAttrBool(kAttrIsMultiband);
  terminalWhole = getAttrBool(kAttrIsTerminalWhole);
  channelStack = getAttrBool(kAttrIsChannelStack);
  prototype = getAttrBool(kAttrIsPrototype);
  outOfOrder = getAttrBool(kAttrIsOutOfOrder);
  bypassState = getAttrInt(kAttrBypassStateId);
  compInput = getAttrBool(kAttrIsCompInput);
  const std::string combo = getAttr(kAttrInputComboMode);
  // Only the exact strings "avg" and "max" select those modes; anything else, including an unknown
  // word, means sum.
  comboMode = combo == kComboAverage   ? kComboModeAverage
              : combo == kComboMaximum ? kComboModeMaximum
                                       : kComboModeSum;
  // A length of 0 or a negative length is stored as 0.0001 seconds.
  xfade = std::max(getAttrDouble(kAttrXfadeLength), kMinXfadeLength);
  return nullptr;
}

// An absent shift is 0; a present one must be a whole number of at least 0.
CErrorPtr CAudioProcessDefBase::readStackIndexShift() {
  const CAttrValue* shift = findAttr(kAttrStackIndexShift);
  if (!shift || shift->str().empty()) {
    indexShift = 0;
    return nullptr;
  }
  const std::int32_t read = shift->asInt();
  // Text that is not an integer, or an integer below 0 such as "-1", is rejected, and the stored
  // shift stays unchanged.
  if ((shift->validForms() & CAttrValue::kIntValid) == 0 || read < 0) {
    return QLN_ERROR(kMsgInvalidStackIndexShift, shift->str());
  }
  indexShift = read;
  return nullptr;
}

}  // namespace qln
