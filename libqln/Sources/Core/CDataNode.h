#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qln {

// One node of a data definition, in memory: either an object (tag, name,
// attributes and children, both in data order) or a run-time template
// definition (the template's name as tag, and a body: the object node that
// instances are created from, whose tag is the template's base tag).
// The compiled definition loader builds these; object creation reads them.
class CDataNode {
 public:
  using CAttribute = std::pair<std::string, std::string>;

  // An object node.
  CDataNode(std::string tag, std::string name)
      : nodeTag(std::move(tag)), nodeName(std::move(name)) {}

  // A template definition named `templateName`.
  static CDataNode makeTemplate(std::string templateName, CDataNode body);

  bool isTemplate() const { return templateBody != nullptr; }
  const std::string& tag() const { return nodeTag; }
  const std::string& name() const { return nodeName; }
  const std::vector<CAttribute>& attributes() const { return attrs; }
  const std::vector<CDataNode>& children() const { return childNodes; }

  // Template definitions only: the tag instances are created with, and the body.
  const std::string& baseTag() const { return templateBody->tag(); }
  const std::shared_ptr<const CDataNode>& body() const { return templateBody; }

  // Returns *this, so a definition reads as a chain.
  CDataNode& attr(std::string name, std::string value);
  // Returns the added child.
  CDataNode& addChild(CDataNode child);

 private:
  std::string nodeTag;
  std::string nodeName;
  std::vector<CAttribute> attrs;
  std::vector<CDataNode> childNodes;
  // Shared, so an instantiation in progress keeps its body even if the
  // template is redefined meanwhile.
  std::shared_ptr<const CDataNode> templateBody;
};

}  // namespace qln
