/*
 * Builds data nodes in place: attr appends a name-value pair and returns the node for chaining,
 * addChild returns the stored child, and makeTemplate keeps the body in a shared const node.
 */
#include "Core/CDataNode.h"

namespace qln {

CDataNode CDataNode::makeTemplate(std::string templateName, CDataNode body) {
  CDataNode definition(std::move(templateName), std::string());
  definition.templateBody = std::make_shared<const CDataNode>(std::move(body));
  return definition;
}

CDataNode& CDataNode::attr(std::string name, std::string value) {
  attrs.emplace_back(std::move(name), std::move(value));
  return *this;
}

CDataNode& CDataNode::addChild(CDataNode child) {
  childNodes.push_back(std::move(child));
  return childNodes.back();
}

}  // namespace qln
