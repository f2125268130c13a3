#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "Core/CObject.h"

namespace qln {

// A bypass state of a composite process definition (tag
// "audio:process-bypass-state"): active while its parameter equals `value`,
// or lies in `range` when one is given ("[0.5;1]": "[" and "]" close an
// end, "(" and ")" open it), and, when `and-param` is set, its second
// condition holds too; `is-inverted` negates the result. An active state
// drops the children whose `bypass-state-id` names it from the automatic
// chain and disables the links that list it. Read while the tree is built
// [host main thread]; isActive() is [any thread].
class CAudioProcessBypassStateDef : public CObject {
 public:
  static constexpr const char* kTag = "audio:process-bypass-state";
  static constexpr const char* kAttrId = "id";
  static constexpr const char* kAttrParam = "param";
  static constexpr const char* kAttrValue = "value";
  static constexpr const char* kAttrRange = "range";
  static constexpr const char* kAttrAndParam = "and-param";
  static constexpr const char* kAttrAndValue = "and-value";
  static constexpr const char* kAttrAndRange = "and-range";
  static constexpr const char* kAttrIsInverted = "is-inverted";
  static constexpr char kClosedLow = '[';
  static constexpr char kOpenLow = '(';
  static constexpr char kClosedHigh = ']';
  static constexpr char kOpenHigh = ')';
  static constexpr char kBoundSeparator = ';';

  static constexpr const char* kMsgInvalidParam =
      "@qlnstr_CAudioProcessBypassStateDef_init_InvalidParam Invalid parameter name specified.";
  static constexpr const char* kMsgInvalidRange =
      "@qlnstr_CAudioProcessBypassStateDef_init_InvalidRange Invalid 'range' attribute value '%1' "
      "specified.";
  static constexpr const char* kMsgInvalidAndRange =
      "@qlnstr_CAudioProcessBypassStateDef_init_InvalidAndRange Invalid 'and-range' attribute "
      "value '%1' specified.";

  // One test of a parameter value: equality with `value`, or an interval.
  struct CCondition {
    // Relative to the composite process; empty for an absent second condition.
    std::string param;
    double value = 0.0;
    bool hasRange = false;
    double low = 0.0;
    double high = 0.0;
    bool lowClosed = true;
    bool highClosed = true;

    bool holds(double paramValue) const;
  };

  static void declare(CClassDecl& declaration);

  CErrorPtr init() override;

  std::int32_t id() const { return stateId; }
  const CCondition& condition() const { return first; }
  // Its `param` is empty when there is no second condition.
  const CCondition& andCondition() const { return second; }

  // Whether the state is active for these values of `param` and `and-param`
  // (the second is ignored without `and-param`).
  bool isActive(double paramValue, double andParamValue) const;

  // Reads "[low;high]" and its open variants; false when `text` is not one.
  static bool parseRange(std::string_view text, CCondition& condition);

 private:
  CErrorPtr readCondition(const char* paramAttr, const char* valueAttr, const char* rangeAttr,
                          const char* rangeMessage, CCondition& condition) const;
  static bool parseBound(std::string_view text, double& bound);

  std::int32_t stateId = 0;
  CCondition first;
  CCondition second;
  bool inverted = false;
};

}  // namespace qln
