/*
 * Converts between XML definitions text and a CDataNode tree in both directions. CTextReader
 * parses with pugixml, checks the root element, then recurses through readChildren, readElement,
 * readObject and readTemplate, collecting adjacent text pieces and turning each run into one
 * content node when an element or the end of the parent is reached. CTextWriter walks a tree the
 * other way, emitting text, object elements or template elements, and returns an error for any
 * node whose tag, name or attributes would not read back as the same node. Reader errors carry the
 * source name and a line computed from pugixml byte offsets.
 */
#include "CDefinitionText.h"

#include <pugixml.hpp>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <utility>

#include "Core/CDataNode.h"

namespace qln {

namespace {

constexpr std::string_view kWhiteSpace = " \t\r\n";
constexpr const char* kIndent = "  ";
// Bytes from here on belong to multi-byte UTF-8 sequences, which XML allows in
// names.
constexpr unsigned char kFirstNonAscii = 0x80;

// Returns a view into `text` itself; an all-white-space or empty input gives an empty view.
// Example: "  ab \n" has first 2 and last 3, so the result is "ab".
std::string_view trim(std::string_view text) {
  const std::size_t first = text.find_first_not_of(kWhiteSpace);
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(kWhiteSpace);
  return text.substr(first, last - first + 1);
}

// Letters, '_', ':' and every byte from 0x80 up may start a name; isNameChar adds digits, '-' and
// '.' for later positions.
bool isNameStart(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' ||
         c >= kFirstNonAscii;
}

bool isNameChar(unsigned char c) {
  return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// Close enough to XML's Name production for the names the definitions use.
bool isXmlName(std::string_view text) {
  // Example: "2x" fails at its first byte, while "core:object" passes both checks.
  if (text.empty() || !isNameStart(static_cast<unsigned char>(text.front()))) return false;
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return isNameChar(static_cast<unsigned char>(c)); });
}

bool isText(pugi::xml_node node) {
  return node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata;
}

class CTextReader {
 public:
  CTextReader(std::string_view xmlText, std::string_view source) : xml(xmlText), name(source) {}

  // Everything is decoded into the local `decoded` and moved into `root` only after every step
  // succeeds, so a failing parse leaves `root` as it was.
  CErrorPtr read(CDataNode& root) {
    pugi::xml_document document;
    const pugi::xml_parse_result result =
        document.load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_utf8);
    // pugixml reports a byte offset, which syntaxError turns into a line and column.
    if (!result) return syntaxError(result.offset, result.description());
    const pugi::xml_node top = document.document_element();
    if (std::string_view(top.name()) != CDefinitionText::kRootElement || top.first_attribute()) {
      return QLN_ERROR(CDefinitionText::kMsgRoot, name);
    }
    CDataNode decoded{std::string(), std::string()};
    QLN_TRY(readChildren(top, decoded));
    root = std::move(decoded);
    return nullptr;
  }

 private:
  // Character data and CDATA pieces are appended to `text` until an element or the end is met, so
  // "a<![CDATA[b]]>c" becomes one content node "abc". Comments and processing instructions match
  // neither branch and are skipped without breaking the run.
  CErrorPtr readChildren(pugi::xml_node element, CDataNode& node) {
    std::string text;
    for (pugi::xml_node child : element.children()) {
      if (isText(child)) {
        text += child.value();
      } else if (child.type() == pugi::node_element) {
        addText(text, node);
        QLN_TRY(readElement(child, node));
      }
    }
    addText(text, node);
    return nullptr;
  }

  // Drops white-space-only runs and always clears the buffer, so the next run starts empty.
  static void addText(std::string& text, CDataNode& node) {
    const std::string_view value = trim(text);
    if (!value.empty()) {
      node.addChild(CDataNode(CDefinitionText::kContentTag, CDefinitionText::kContentName))
          .attr(CDefinitionText::kContentValue, std::string(value));
    }
    text.clear();
  }

  CErrorPtr readElement(pugi::xml_node element, CDataNode& parent) {
    if (std::string_view(element.name()) == CDefinitionText::kTemplateElement) {
      QLN_TRY(readTemplate(element, parent));
      return nullptr;
    }
    CDataNode node{std::string(), std::string()};
    QLN_TRY(readObject(element, node));
    parent.addChild(std::move(node));
    return nullptr;
  }

  // The `name` attribute becomes the object name and is left out of the attributes; an element
  // without it gets an empty name. `seen` holds views into the pugixml document, which lives until
  // read() returns.
  CErrorPtr readObject(pugi::xml_node element, CDataNode& node) {
    node = CDataNode(element.name(), element.attribute(CDefinitionText::kAttrName).value());
    std::set<std::string_view> seen;
    for (pugi::xml_attribute attribute : element.attributes()) {
      const std::string_view attrName = attribute.name();
      // A repeated attribute name is an error carrying the element's line.
      if (!seen.insert(attrName).second) {
        return QLN_ERROR(CDefinitionText::kMsgDuplicateAttribute, name, element.name(),
                         lineOf(element), attrName);
      }
      if (attrName != CDefinitionText::kAttrName) node.attr(attribute.name(), attribute.value());
    }
    QLN_TRY(readChildren(element, node));
    return nullptr;
  }

  CErrorPtr readTemplate(pugi::xml_node element, CDataNode& parent) {
    const std::string_view templateName = element.attribute(CDefinitionText::kAttrName).value();
    const std::string_view base = element.attribute(CDefinitionText::kAttrBase).value();
    pugi::xml_node body;
    // A template is well formed only with non-empty `name` and `base`, no other attributes,
    // exactly one child element and no non-white-space text; a second child element sets the flag
    // false because `body` is already set.
    bool wellFormed = !templateName.empty() && !base.empty() && hasOnlyNameAndBase(element);
    for (pugi::xml_node child : element.children()) {
      if (child.type() == pugi::node_element) {
        wellFormed = wellFormed && !body;
        body = child;
      } else if (isText(child) && !trim(child.value()).empty()) {
        wellFormed = false;
      }
    }
    if (!wellFormed || !body) {
      return QLN_ERROR(CDefinitionText::kMsgTemplateForm, name, lineOf(element));
    }
    // The body's tag must equal `base`, so <template name="T" base="B"><C/></template> is
    // rejected.
    if (std::string_view(body.name()) != base) {
      return QLN_ERROR(CDefinitionText::kMsgTemplateBody, name, templateName, body.name(),
                       lineOf(body), base);
    }
    // The body is always an object, even one tagged `template`.
    CDataNode bodyNode{std::string(), std::string()};
    // readObject is called directly rather than readElement, so the body never becomes a nested
    // template.
    QLN_TRY(readObject(body, bodyNode));
    parent.addChild(CDataNode::makeTemplate(std::string(templateName), std::move(bodyNode)));
    return nullptr;
  }

  static bool hasOnlyNameAndBase(pugi::xml_node element) {
    std::size_t count = 0;
    for (pugi::xml_attribute attribute : element.attributes()) {
      const std::string_view attrName = attribute.name();
      if (attrName != CDefinitionText::kAttrName && attrName != CDefinitionText::kAttrBase) {
        return false;
      }
      ++count;
    }
    const std::size_t kNameAndBase = 2;
    // Both attributes must be present; with only one, the count is 1.
    return count == kNameAndBase;
  }

  // 1-based line and column of `offset` into the text.
  struct CPlace {
    std::size_t line;
    std::size_t column;
  };
  CPlace placeAt(std::ptrdiff_t offset) const {
    const std::size_t end =
        std::min(static_cast<std::size_t>(std::max<std::ptrdiff_t>(offset, 0)), xml.size());
    const std::string_view before = xml.substr(0, end);
    const std::size_t lastLineEnd = before.rfind('\n');
    const std::size_t column = lastLineEnd == std::string_view::npos ? end + 1 : end - lastLineEnd;
    return {1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n')), column};
  }

  std::size_t lineOf(pugi::xml_node node) const { return placeAt(node.offset_debug()).line; }

  CErrorPtr syntaxError(std::ptrdiff_t offset, const char* description) const {
    const CPlace place = placeAt(offset);
    return QLN_ERROR(CDefinitionText::kMsgSyntax, name, place.line, place.column, description);
  }

  std::string_view xml;
  std::string_view name;
};

class CTextWriter {
 public:
  // A plain text node directly after another plain text node is written through object() as a
  // <content name="content" value="..."/> element instead. Example: children "a", "b" give the
  // text a and then a content element for "b".
  CErrorPtr children(const CDataNode& node, pugi::xml_node element) {
    bool afterText = false;
    for (const CDataNode& child : node.children()) {
      // Two texts in a row would read back as one.
      if (!afterText && isPlainText(child)) {
        element.append_child(pugi::node_pcdata)
            .set_value(child.attributes().front().second.c_str());
        afterText = true;
        continue;
      }
      afterText = false;
      if (child.isTemplate()) {
        QLN_TRY(definition(child, element));
      } else {
        QLN_TRY(object(child, element));
      }
    }
    return nullptr;
  }

 private:
  // A content node that reads back the same when written as the text itself.
  static bool isPlainText(const CDataNode& node) {
    // Content nodes failing any of these tests are written as ordinary <content> elements, which
    // read back unchanged.
    if (node.tag() != CDefinitionText::kContentTag ||
        node.name() != CDefinitionText::kContentName || node.attributes().size() != 1 ||
        !node.children().empty()) {
      return false;
    }
    const auto& [attrName, value] = node.attributes().front();
    // Line ends in text come back as "\n" only.
    return attrName == CDefinitionText::kContentValue && !value.empty() && trim(value) == value &&
           value.find('\r') == std::string::npos;
  }

  CErrorPtr object(const CDataNode& node, pugi::xml_node parent) {
    // A tag of `template` is refused because the reader would take the element as a template
    // definition.
    if (!isXmlName(node.tag()) || node.tag() == CDefinitionText::kTemplateElement) {
      return notRepresentable(node, "its tag is not an element name");
    }
    QLN_TRY(objectAs(node, parent.append_child(node.tag().c_str())));
    return nullptr;
  }

  // The object name is written only when non-empty, since a missing `name` attribute reads back as
  // an empty name. Attributes named `name`, repeated or not valid XML names are refused because
  // the reader would drop, reject or fail to parse them.
  CErrorPtr objectAs(const CDataNode& node, pugi::xml_node element) {
    if (!node.name().empty()) {
      element.append_attribute(CDefinitionText::kAttrName).set_value(node.name().c_str());
    }
    std::set<std::string_view> seen;
    for (const auto& [attrName, value] : node.attributes()) {
      if (!isXmlName(attrName) || attrName == CDefinitionText::kAttrName ||
          !seen.insert(attrName).second) {
        return notRepresentable(node, "attribute '" + attrName + "'");
      }
      element.append_attribute(attrName.c_str()).set_value(value.c_str());
    }
    QLN_TRY(children(node, element));
    return nullptr;
  }

  // A template node carries the template's name as its tag; the body's tag is written both as
  // `base` and as the body element's name, which satisfies readTemplate's base check.
  CErrorPtr definition(const CDataNode& node, pugi::xml_node parent) {
    const CDataNode& body = *node.body();
    if (node.tag().empty() || !isXmlName(body.tag())) {
      return notRepresentable(node, "a template needs a name and an element name as its base");
    }
    pugi::xml_node element = parent.append_child(CDefinitionText::kTemplateElement);
    element.append_attribute(CDefinitionText::kAttrName).set_value(node.tag().c_str());
    element.append_attribute(CDefinitionText::kAttrBase).set_value(body.tag().c_str());
    QLN_TRY(objectAs(body, element.append_child(body.tag().c_str())));
    return nullptr;
  }

  static CErrorPtr notRepresentable(const CDataNode& node, const std::string& why) {
    return QLN_ERROR(CDefinitionText::kMsgNotRepresentable, node.name(), node.tag(), why);
  }
};

}  // namespace

CErrorPtr CDefinitionText::parse(std::string_view xml, std::string_view sourceName,
                                 CDataNode& root) {
  CTextReader reader(xml, sourceName);
  QLN_TRY(reader.read(root));
  return nullptr;
}

// The text is built in a local document and assigned to `xml` only after the whole tree is
// written, so an error leaves `xml` unchanged; kIndent sets two spaces per level.
CErrorPtr CDefinitionText::print(const CDataNode& root, std::string& xml) {
  pugi::xml_document document;
  pugi::xml_node declaration = document.append_child(pugi::node_declaration);
  declaration.append_attribute("version").set_value("1.0");
  declaration.append_attribute("encoding").set_value("UTF-8");
  CTextWriter writer;
  QLN_TRY(writer.children(root, document.append_child(kRootElement)));
  std::ostringstream out;
  document.save(out, kIndent, pugi::format_indent, pugi::encoding_utf8);
  xml = out.str();
  return nullptr;
}

}  // namespace qln
