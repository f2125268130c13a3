#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Core/CObject.h"

namespace qln {

class CAudioProcessBase;

// The attributes every process definition shares, composite or module. A
// definition lives in the shared tree and makes one process object per
// instance through createProcess(); read-only once initialised, so
// [any thread] may read it.
class CAudioProcessDefBase : public CObject {
 public:
  static constexpr const char* kAttrMultibandFreqParam = "multiband-freq-param";
  static constexpr const char* kAttrMultibandCountParam = "multiband-count-param";
  static constexpr const char* kAttrStackParam = "stack-param";
  static constexpr const char* kAttrIsStacked = "is-stacked";
  static constexpr const char* kAttrIsSmoothUpdate = "is-smooth-update";
  static constexpr const char* kAttrStackIndexShift = "stack-index-shift";
  static constexpr const char* kAttrIsMultiband = "is-multiband";
  static constexpr const char* kAttrIsTerminalWhole = "is-terminal-whole";
  static constexpr const char* kAttrIsChannelStack = "is-channel-stack";
  static constexpr const char* kAttrIsPrototype = "is-prototype";
  static constexpr const char* kAttrIsOutOfOrder = "is-outoforder";
  static constexpr const char* kAttrBypassStateId = "bypass-state-id";
  static constexpr const char* kAttrIsCompInput = "is-comp-input";
  static constexpr const char* kAttrInputComboMode = "input-combo-mode";
  static constexpr const char* kAttrXfadeLength = "xfade-length";

  static constexpr const char* kComboAverage = "avg";
  static constexpr const char* kComboMaximum = "max";

  // How several active links into one input port combine.
  enum CInputComboMode : std::int32_t {
    kComboModeSum = 0,
    kComboModeAverage = 1,
    kComboModeMaximum = 2,
  };

  // Seconds; shorter crossfades (0 included) are stored as this.
  static constexpr double kMinXfadeLength = 0.0001;

  static constexpr const char* kMsgInvalidStackIndexShift =
      "@qlnstr_CAudioProcessDefBase_init_InvalidStackIndexShift Invalid stack index shift value "
      "'%1' specified.";

  static void declare(CClassDecl& declaration);

  // Reads the attributes; a failure carries this definition's full-name as
  // its context.
  CErrorPtr init() override;

  // A new process of this definition's kind, not initialised yet. [host main thread]
  virtual std::unique_ptr<CAudioProcessBase> createProcess() const = 0;

  const std::string& multibandFreqParam() const { return mbFreqParam; }
  const std::string& multibandCountParam() const { return mbCountParam; }
  // Relative to the process ("^band-count"); empty: no stack parameter.
  const std::string& stackParam() const { return stackParamName; }
  bool isStacked() const { return stacked; }
  bool isSmoothUpdate() const { return smoothUpdate; }
  // Added to each stack copy's index to give the parameter element it reads; >= 0.
  std::int32_t stackIndexShift() const { return indexShift; }
  bool isMultiband() const { return multiband; }
  bool isTerminalWhole() const { return terminalWhole; }
  bool isChannelStack() const { return channelStack; }
  bool isPrototype() const { return prototype; }
  // Left out of the automatic chain; wired by explicit links only.
  bool isOutOfOrder() const { return outOfOrder; }
  std::int32_t bypassStateId() const { return bypassState; }
  bool isCompInput() const { return compInput; }
  CInputComboMode inputComboMode() const { return comboMode; }
  // Seconds, at least kMinXfadeLength.
  double xfadeLength() const { return xfade; }

 private:
  CErrorPtr readAttributes();
  CErrorPtr readStackIndexShift();

  std::string mbFreqParam;
  std::string mbCountParam;
  std::string stackParamName;
  bool stacked = false;
  bool smoothUpdate = false;
  std::int32_t indexShift = 0;
  bool multiband = false;
  bool terminalWhole = false;
  bool channelStack = false;
  bool prototype = false;
  bool outOfOrder = false;
  std::int32_t bypassState = 0;
  bool compInput = false;
  CInputComboMode comboMode = kComboModeSum;
  double xfade = kMinXfadeLength;
};

}  // namespace qln
