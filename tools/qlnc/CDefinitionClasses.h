#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qln {

class CClassDecl;
class CCreatorRegistry;
class CDataNode;

// Data definitions held against the declarations of the classes their tags
// create: the attributes each class lists (CClassDecl::addAttr) and the
// values that build the same object as no value. A tag that is not
// registered, or whose class lists no attributes (a plain container such as
// "core:object"), is left alone.
class CDefinitionClasses {
 public:
  static constexpr const char* kWarnUndeclared =
      "%s: <%s> '%s' has attribute '%s', which its class does not declare";

  // `registry` must outlive this object.
  explicit CDefinitionClasses(const CCreatorRegistry& registry) : classes(registry) {}

  // One line for each attribute that the class of its tag does not declare,
  // in document order; `source` names the definitions in the lines.
  std::vector<std::string> undeclared(const CDataNode& root, std::string_view source) const;
  // The definitions without the attribute values that build the same
  // objects as leaving them out, so the same objects always compile to the
  // same bytes however fully they are spelt out.
  CDataNode trimmed(const CDataNode& root) const;

 private:
  // Null when the tag is not registered or lists no attributes.
  const CClassDecl* listing(const std::string& tag) const;
  void collect(const CDataNode& node, const std::string& path, std::string_view source,
               std::vector<std::string>& lines) const;
  CDataNode trimNode(const CDataNode& node) const;

  const CCreatorRegistry& classes;
};

}  // namespace qln
