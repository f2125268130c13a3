#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "Core/CDataNode.h"

namespace qln {

// The run-time templates of the process by name: each keeps its body node,
// whose tag is the template's base tag. Definitions are recorded as data is
// loaded; instances are created from them on demand (CObject::createChild).
// [any thread]: the editor may load definitions while an instance is built.
class CTemplateStore {
 public:
  static CTemplateStore& instance();

  CTemplateStore(const CTemplateStore&) = delete;
  CTemplateStore& operator=(const CTemplateStore&) = delete;

  // Records a template definition node under its name. Loading the same
  // definitions again (a second editor) replaces the earlier entry.
  void add(const CDataNode& definition);
  // The body of the template, or null when there is none of that name.
  std::shared_ptr<const CDataNode> find(std::string_view name) const;
  // Forgets every template (module unload, tests).
  void clear();

 private:
  CTemplateStore() = default;

  mutable std::mutex lock;
  std::map<std::string, std::shared_ptr<const CDataNode>, std::less<>> bodies;
};

}  // namespace qln
