/*
 * Reads one bypass state from its attributes and tests it against live parameter values. init()
 * reads a required first condition and an optional second one through readCondition(). Each
 * condition is either an exact value or an interval that parseRange() and parseBound() decode.
 * isActive() combines the two condition results and flips the outcome when the state is inverted.
 */
#include "Audio/CAudioProcessBypassStateDef.h"

#include "Core/CTextTrim.h"

namespace qln {

void CAudioProcessBypassStateDef::declare(CClassDecl& declaration) {
  CObject::declare(declaration);
  // Declared with no default, unlike the attributes below.
  declaration.addAttr(kAttrParam);
  // Empty reads as 0, false or no condition, as when absent.
  declaration.addAttrs({kAttrId, kAttrValue, kAttrRange, kAttrAndParam, kAttrAndValue,
                        kAttrAndRange, kAttrIsInverted},
                       std::string());
}

CErrorPtr CAudioProcessBypassStateDef::init() {
  QLN_TRY(CObject::init());
  // The conditions are read into locals and stored only after both succeed, so a failed init
  // leaves the members as they were.
  CCondition readFirst;
  CCondition readSecond;
  QLN_TRY(readCondition(kAttrParam, kAttrValue, kAttrRange, kMsgInvalidRange, readFirst));
  // The first condition needs a parameter name that is not blank after trimming; the second may be
  // empty, which means it is absent.
  if (readFirst.param.empty()) return QLN_ERROR(kMsgInvalidParam);
  QLN_TRY(
      readCondition(kAttrAndParam, kAttrAndValue, kAttrAndRange, kMsgInvalidAndRange, readSecond));
  stateId = getAttrInt(kAttrId);
  first = std::move(readFirst);
  second = std::move(readSecond);
  inverted = getAttrBool(kAttrIsInverted);
  return nullptr;
}

CErrorPtr CAudioProcessBypassStateDef::readCondition(const char* paramAttr, const char* valueAttr,
                                                     const char* rangeAttr,
                                                     const char* rangeMessage,
                                                     CCondition& condition) const {
  // The name is trimmed, so a parameter given as spaces only reads as empty.
  condition.param = CTextTrim::trimmed(getAttr(paramAttr));
  condition.value = getAttrDouble(valueAttr);
  const std::string range = getAttr(rangeAttr);
  condition.hasRange = !CTextTrim::trimmed(range).empty();
  // The range is used whenever it is not blank; if it does not parse, the error quotes the text as
  // written.
  if (condition.hasRange && !parseRange(range, condition)) {
    return QLN_ERROR(rangeMessage, range);
  }
  return nullptr;
}

bool CAudioProcessBypassStateDef::parseRange(std::string_view text, CCondition& condition) {
  const std::string_view interval = CTextTrim::trimmed(text);
  const std::size_t separator = interval.find(kBoundSeparator);
  // At least the two bracket marks and a ';' are needed. The first ';' found splits the two
  // bounds.
  if (interval.size() < 2 || separator == std::string_view::npos) return false;
  const char lowMark = interval.front();
  const char highMark = interval.back();
  if ((lowMark != kClosedLow && lowMark != kOpenLow) ||
      (highMark != kClosedHigh && highMark != kOpenHigh)) {
    return false;
  }
  double low = 0.0;
  double high = 0.0;
  // For "[0.5;1]" the separator is at 4, so the low text is substr(1, 3) = "0.5" and the high text
  // is substr(5, 7 - 4 - 2) = "1".
  if (!parseBound(interval.substr(1, separator - 1), low) ||
      !parseBound(interval.substr(separator + 1, interval.size() - separator - 2), high)) {
    return false;
  }
  // Nothing in the condition is written unless both bounds parse.
  condition.hasRange = true;
  condition.low = low;
  condition.high = high;
  condition.lowClosed = lowMark == kClosedLow;
  condition.highClosed = highMark == kClosedHigh;
  return true;
}

bool CAudioProcessBypassStateDef::parseBound(std::string_view text, double& bound) {
  // Trimming lets "[ 0.5 ; 1 ]" parse. `bound` is written even when the text is not a number, so
  // callers go by the return value.
  const CAttrValue parsed{std::string(CTextTrim::trimmed(text))};
  bound = parsed.asDouble();
  return (parsed.validForms() & CAttrValue::kDoubleValid) != 0;
}

bool CAudioProcessBypassStateDef::CCondition::holds(double paramValue) const {
  // Without a range the test is exact floating-point equality with `value`.
  if (!hasRange) return paramValue == value;
  // For "(0;1]", 0 fails because its low end is open, and 1 holds because its high end is closed.
  const bool aboveLow = lowClosed ? paramValue >= low : paramValue > low;
  const bool belowHigh = highClosed ? paramValue <= high : paramValue < high;
  return aboveLow && belowHigh;
}

bool CAudioProcessBypassStateDef::isActive(double paramValue, double andParamValue) const {
  bool active = first.holds(paramValue);
  if (!second.param.empty()) active = active && second.holds(andParamValue);
  // XOR with `inverted`: if the first condition holds and the second fails, the result is false,
  // or true when inverted.
  return active != inverted;
}

}  // namespace qln
