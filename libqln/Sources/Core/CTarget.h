#pragma once

#include <string_view>

#include "Core/CError.h"
#include "Core/CObject.h"

namespace qln {

// A typed reference to another object, resolved from a path held in an
// attribute of the object that uses it. Not owning: the target lives in the
// same tree (or the shared tree) and outlives the reference.
template <class T>
class CTarget {
 public:
  // Resolves the path in attribute `attrName` of `owner` (see
  // CObject::findObjectByAttr). On failure the previous target stays.
  CErrorPtr resolve(CObject& owner, std::string_view attrName) {
    T* found = nullptr;
    QLN_TRY(owner.findObjectByAttr(attrName, found));
    target = found;
    return nullptr;
  }

  void reset() { target = nullptr; }

  T* get() const { return target; }
  T* operator->() const { return target; }
  T& operator*() const { return *target; }
  explicit operator bool() const { return target != nullptr; }

 private:
  T* target = nullptr;
};

}  // namespace qln
