#include "Core/CTemplateStore.h"

namespace qln {

CTemplateStore& CTemplateStore::instance() {
  // Never destroyed: objects released during static destruction may still
  // look templates up.
  static CTemplateStore* store = new CTemplateStore();
  return *store;
}

void CTemplateStore::add(const CDataNode& definition) {
  std::lock_guard guard(lock);
  bodies.insert_or_assign(definition.tag(), definition.body());
}

std::shared_ptr<const CDataNode> CTemplateStore::find(std::string_view name) const {
  std::lock_guard guard(lock);
  const auto found = bodies.find(name);
  return found == bodies.end() ? nullptr : found->second;
}

void CTemplateStore::clear() {
  std::lock_guard guard(lock);
  bodies.clear();
}

}  // namespace qln
