/*
 * Builds tag entries from creator tables and keeps the active registry in a global atomic pointer.
 * Each record's declaration is appended and filled before the duplicate check, so the array owns
 * it even when the tag is refused; entries point at heap declarations, so growth never moves them.
 */
#include "Core/CCreatorRegistry.h"

#include <atomic>

#include "Core/CObject.h"

namespace qln {

namespace {

std::atomic<CCreatorRegistry*> activeRegistry{nullptr};

}  // namespace

CCreatorRegistry* CCreatorRegistry::active() {
  return activeRegistry.load();
}

CCreatorRegistry* CCreatorRegistry::setActive(CCreatorRegistry* registry) {
  return activeRegistry.exchange(registry);
}

CErrorPtr CCreatorRegistry::registerCreators(const CCreatorRecord* table) {
  for (const CCreatorRecord* record = table; record && record->create; ++record) {
    CClassDecl& declaration = appendDeclaration();
    // A record without its own declare function gets the plain declaration.
    (record->declare ? record->declare : &CObject::declare)(declaration);
    if (creators.find(record->tag) != creators.end()) {
      return QLN_ERROR(kMsgAlreadyRegistered, record->tag);
    }
    creators.emplace(record->tag, CEntry{record->create, &declaration});
  }
  return nullptr;
}

const CCreatorRegistry::CEntry* CCreatorRegistry::find(std::string_view tag) const {
  const auto found = creators.find(tag);
  return found == creators.end() ? nullptr : &found->second;
}

CClassDecl& CCreatorRegistry::appendDeclaration() {
  // From capacity 16 the array grows to 16 + 10 + 1 = 27; from 0 it grows to 1.
  if (declarations.size() == declarations.capacity()) {
    declarations.reserve(grownCapacity(declarations.capacity()));
  }
  declarations.push_back(std::make_unique<CClassDecl>());
  return *declarations.back();
}

}  // namespace qln
