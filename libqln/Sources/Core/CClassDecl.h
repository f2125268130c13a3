#pragma once

#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "Core/CError.h"

namespace qln {

class CObject;

// Parameters an event is dispatched with: name -> value.
using CEventParams = std::map<std::string, std::string, std::less<>>;

// Receives a new attribute value for `self`, whose class declared the handler.
using CAttrHandlerFn = CErrorPtr (*)(CObject& self, std::string_view value);
// Handles an event for `self`; `sender` is the object the event came from, if any.
using CEventHandlerFn = CErrorPtr (*)(CObject& self, CEventParams& params, CObject* sender);

struct CAttrHandler {
  CAttrHandlerFn handler = nullptr;
  // The declaring class's location, added to the handler's errors.
  CSourceLocation declaredAt;
};

struct CEventHandler {
  CEventHandlerFn handler = nullptr;
  unsigned flags = 0;
};

// What a class understands: the plain attributes it reads, attribute
// handlers and event handlers by name. One declaration exists per registered tag, built
// once by the class's declare function, which first runs its base class's
// declare function so that declarations inherit. Read-only after it is built,
// so [any thread] may read it.
class CClassDecl {
 public:
  // Event flag: dispatching fails unless a sender object comes with the event.
  static constexpr unsigned kEventNeedsSender = 1;

  CClassDecl() = default;
  CClassDecl(const CClassDecl&) = delete;
  CClassDecl& operator=(const CClassDecl&) = delete;

  // A later entry of the same name replaces the earlier one, so a derived
  // class can take over an attribute or event of its base.
  void addAttrHandler(std::string name, CAttrHandlerFn handler, CSourceLocation declaredAt);
  void addEventHandler(std::string name, CEventHandlerFn handler, unsigned flags);

  // Declares `name` as handled by Method, a member `CErrorPtr T::f(std::string_view)`
  // of the declared class T. Pass QLN_HERE from the class's own source.
  template <auto Method>
  void addAttrMethod(std::string name, CSourceLocation declaredAt) {
    addAttrHandler(std::move(name), &callAttrMethod<Method>, declaredAt);
  }
  // Declares `name` as handled by Method, a member
  // `CErrorPtr T::f(CEventParams&, CObject* sender)` of the declared class T.
  template <auto Method>
  void addEventMethod(std::string name, unsigned flags = 0) {
    addEventHandler(std::move(name), &callEventMethod<Method>, flags);
  }

  // Declares `name` as a plain attribute the class reads. `sameAsAbsent`,
  // where given, is the value that builds the same object as leaving the
  // attribute out, so a definitions compiler may leave such a value out.
  void addAttr(std::string name, std::optional<std::string> sameAsAbsent = std::nullopt);
  // Declares each name as a plain attribute without such a value.
  void addAttrs(std::initializer_list<const char*> names);
  // Declares each name as a plain attribute for which `sameAsAbsent` builds
  // the same object as no value.
  void addAttrs(std::initializer_list<const char*> names, const std::string& sameAsAbsent);
  // Declares that the class reads no plain attribute of its own, so that any
  // attribute its tag carries (beyond those of a class deriving from it) is
  // stray.
  void addNoAttrs() { listing = true; }

  // Whether the class (or a base) lists the attributes it reads; only then
  // does declaresAttr() tell a misspelt or stray attribute.
  bool listsAttrs() const { return listing; }
  // Whether `name` is declared, plainly or with a handler.
  bool declaresAttr(std::string_view name) const;
  // Whether `value` of attribute `name` builds the same object as no value.
  bool isSameAsAbsent(std::string_view name, std::string_view value) const;

  // Null when the name is not declared.
  const CAttrHandler* findAttrHandler(std::string_view name) const;
  const CEventHandler* findEventHandler(std::string_view name) const;

 private:
  template <class>
  struct CMemberOf;
  template <class T, class R, class... Args>
  struct CMemberOf<R (T::*)(Args...)> {
    using type = T;
  };

  // Declarations are attached only to objects of the declaring class, so the
  // downcast cannot miss.
  template <auto Method>
  static CErrorPtr callAttrMethod(CObject& self, std::string_view value) {
    using T = typename CMemberOf<decltype(Method)>::type;
    return (static_cast<T&>(self).*Method)(value);
  }
  template <auto Method>
  static CErrorPtr callEventMethod(CObject& self, CEventParams& params, CObject* sender) {
    using T = typename CMemberOf<decltype(Method)>::type;
    return (static_cast<T&>(self).*Method)(params, sender);
  }

  // Plain attribute -> the value that reads as its absence, if any.
  std::map<std::string, std::optional<std::string>, std::less<>> plainAttrs;
  bool listing = false;
  std::map<std::string, CAttrHandler, std::less<>> attrHandlers;
  std::map<std::string, CEventHandler, std::less<>> eventHandlers;
};

}  // namespace qln
