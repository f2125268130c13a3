#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Core/CClassDecl.h"
#include "Core/CError.h"

namespace qln {

class CObject;

// Allocates (from the pooled allocator, through the class's operator new) and
// constructs an object of one class.
using CCreateFn = CObject* (*)();
// Fills a fresh declaration; runs the base class's declare function first.
using CDeclareFn = void (*)(CClassDecl& declaration);

// One entry of a group's creator table. A table ends with a record whose
// create function is null.
struct CCreatorRecord {
  const char* tag;
  CCreateFn create;
  CDeclareFn declare;
};

// The create function of a creator record for class T.
template <class T>
CObject* createObjectOf() {
  return new T();
}

// Tag -> {create function, class declaration}. The application owns the
// process-wide registry and installs it with setActive(); tests install a
// fresh one of their own. Tables are registered during application start,
// before any tree is built; afterwards the registry is only read.
class CCreatorRegistry {
 public:
  static constexpr const char* kMsgAlreadyRegistered =
      "@qlnstr_CObject_registerCreator Creator for '%1' has already been registered.";

  struct CEntry {
    CCreateFn create = nullptr;
    const CClassDecl* declaration = nullptr;
  };

  CCreatorRegistry() = default;
  CCreatorRegistry(const CCreatorRegistry&) = delete;
  CCreatorRegistry& operator=(const CCreatorRegistry&) = delete;

  // The registry that object creation consults; null when none is installed
  // (every tag then creates a plain object). [any thread]
  static CCreatorRegistry* active();
  // Not owned; null uninstalls. Returns the registry it replaces. [host main thread]
  static CCreatorRegistry* setActive(CCreatorRegistry* registry);

  // Registers the records of `table` in order. A tag that is already known
  // fails and leaves the rest of the table unregistered. [host main thread]
  CErrorPtr registerCreators(const CCreatorRecord* table);

  // Null when the tag is not registered.
  const CEntry* find(std::string_view tag) const;

  std::size_t declarationCount() const { return declarations.size(); }
  std::size_t declarationCapacity() const { return declarations.capacity(); }

  // Capacity after growing a full array of `capacity` entries.
  static constexpr std::size_t grownCapacity(std::size_t capacity) {
    return capacity + capacity * 10 / 16 + 1;
  }

 private:
  CClassDecl& appendDeclaration();

  std::map<std::string, CEntry, std::less<>> creators;
  // Every declaration built, including those of refused records; entries keep
  // their address when the array grows.
  std::vector<std::unique_ptr<CClassDecl>> declarations;
};

}  // namespace qln
