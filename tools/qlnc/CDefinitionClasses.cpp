/*
 * Checks and trims a tree of data definitions against the class declarations a creator registry
 * holds for each tag. undeclared walks the tree depth first and reports every attribute that a
 * listing class does not declare, with the dotted path of its node. trimmed rebuilds the tree,
 * dropping each attribute whose value builds the same object as leaving it out. Both walks pass
 * straight through a template to its body. A tag without a listing declaration keeps all its
 * attributes and is never reported.
 */
#include "CDefinitionClasses.h"

#include <cstdio>

#include "Core/CClassDecl.h"
#include "Core/CCreatorRegistry.h"
#include "Core/CDataNode.h"

namespace qln {

namespace {

constexpr char kPathSeparator = '.';

// A template's body is unnamed: it goes by the template's name.
std::string pathOf(const std::string& parentPath, const std::string& name) {
  // Parent 'audio' and name 'gain' give 'audio.gain'; an empty parent gives 'gain'; an empty name
  // keeps 'audio'.
  if (name.empty()) return parentPath;
  return parentPath.empty() ? name : parentPath + kPathSeparator + name;
}

std::string format(std::string_view source, const CDataNode& node, const std::string& path,
                   const std::string& attribute) {
  const std::string sourceText(source);
  // The first snprintf, with a null buffer, only measures the length. The second writes into a
  // string one byte longer, for the terminating zero, which pop_back then removes.
  const int length =
      std::snprintf(nullptr, 0, CDefinitionClasses::kWarnUndeclared, sourceText.c_str(),
                    node.tag().c_str(), path.c_str(), attribute.c_str());
  std::string line(static_cast<std::size_t>(length) + 1, '\0');
  std::snprintf(line.data(), line.size(), CDefinitionClasses::kWarnUndeclared, sourceText.c_str(),
                node.tag().c_str(), path.c_str(), attribute.c_str());
  line.pop_back();
  return line;
}

}  // namespace

const CClassDecl* CDefinitionClasses::listing(const std::string& tag) const {
  const CCreatorRegistry::CEntry* entry = classes.find(tag);
  // A registered tag whose declaration lists no attributes is treated like an unknown tag.
  if (!entry || !entry->declaration || !entry->declaration->listsAttrs()) return nullptr;
  return entry->declaration;
}

std::vector<std::string> CDefinitionClasses::undeclared(const CDataNode& root,
                                                        std::string_view source) const {
  std::vector<std::string> lines;
  // The root itself is not checked and adds nothing to the paths; its children start from an empty
  // path.
  for (const CDataNode& child : root.children()) collect(child, std::string(), source, lines);
  return lines;
}

void CDefinitionClasses::collect(const CDataNode& node, const std::string& parentPath,
                                 std::string_view source, std::vector<std::string>& lines) const {
  if (node.isTemplate()) {
    // Paths below a template start from the template's tag, not from the parent's path.
    collect(*node.body(), node.tag(), source, lines);
    return;
  }
  const std::string path = pathOf(parentPath, node.name());
  if (const CClassDecl* declaration = listing(node.tag())) {
    for (const auto& [attribute, value] : node.attributes()) {
      if (!declaration->declaresAttr(attribute)) {
        lines.push_back(format(source, node, path, attribute));
      }
    }
  }
  for (const CDataNode& child : node.children()) collect(child, path, source, lines);
}

CDataNode CDefinitionClasses::trimmed(const CDataNode& root) const {
  return trimNode(root);
}

CDataNode CDefinitionClasses::trimNode(const CDataNode& node) const {
  // The template wrapper is kept, and only its body is trimmed.
  if (node.isTemplate()) return CDataNode::makeTemplate(node.tag(), trimNode(*node.body()));
  CDataNode kept(node.tag(), node.name());
  const CClassDecl* declaration = listing(node.tag());
  for (const auto& [attribute, value] : node.attributes()) {
    // Without a listing declaration every attribute is kept; with one, an attribute is dropped
    // only when isSameAsAbsent says its value builds the same object.
    if (!declaration || !declaration->isSameAsAbsent(attribute, value)) kept.attr(attribute, value);
  }
  for (const CDataNode& child : node.children()) kept.addChild(trimNode(child));
  return kept;
}

}  // namespace qln
