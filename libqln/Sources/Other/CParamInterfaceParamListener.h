#pragma once

namespace qln {

struct CAudioParamInfo;
struct CParamInterfaceValue;

// What an editor object implements to follow one engine parameter through
// the parameter interface client. [editor thread, under the client's lock]
class CParamInterfaceParamListener {
 public:
  virtual ~CParamInterfaceParamListener() = default;
  // "update-param-info": the parameter's information and the record that
  // announces the parameter as a whole (its first element is
  // CParamInterfaceValue::kWholeParam); both are null for a parameter
  // without a definition.
  virtual void onParamInfo(const CAudioParamInfo* info, const CParamInterfaceValue* value) = 0;
  // "update-param": one element as the listening started, or a change.
  virtual void onParamUpdate(const CParamInterfaceValue& value) = 0;
};

}  // namespace qln
