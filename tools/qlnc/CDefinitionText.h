#pragma once

#include <string>
#include <string_view>

#include "Core/CError.h"

namespace qln {

class CDataNode;

// Data definitions as XML text, read with pugixml:
//
//   <definitions>
//     <whatsnew version="2.8" date="2024-05-02"><p>Notes.</p></whatsnew>
//     <template name="plugin" base="core:object">
//       <core:object/>
//     </template>
//     <audio plugin-tag="plugin"/>
//   </definitions>
//
// - The root element is <definitions>, without attributes; its child elements
//   are the top-level nodes.
// - An element is an object: its tag is the element's name, its object name
//   the attribute `name` (not stored as an attribute), the other attributes
//   are its attributes in document order.
// - <template name="T" base="B"> holding exactly one element <B ...> defines
//   the run-time template T, whose body is that element.
// - Text (character data and CDATA sections run together) becomes a child
//   `content` named `content` whose attribute `value` holds the text without
//   its surrounding white space; text that is only white space is dropped.
//   <content name="content" value="..."/> written out is the same node.
// - Comments, processing instructions and the declaration are ignored.
class CDefinitionText {
 public:
  static constexpr const char* kRootElement = "definitions";
  static constexpr const char* kTemplateElement = "template";
  static constexpr const char* kAttrName = "name";
  static constexpr const char* kAttrBase = "base";
  static constexpr const char* kContentTag = "content";
  static constexpr const char* kContentName = "content";
  static constexpr const char* kContentValue = "value";

  static constexpr const char* kMsgSyntax =
      "@qlnstr_CDefinitionText_parse_Syntax XML error in '%1' at line %2, column %3: %4.";
  static constexpr const char* kMsgRoot =
      "@qlnstr_CDefinitionText_parse_Root The root element of '%1' must be <definitions> "
      "without attributes.";
  static constexpr const char* kMsgDuplicateAttribute =
      "@qlnstr_CDefinitionText_parse_DuplicateAttribute Element <%2> at line %3 of '%1' gives "
      "attribute '%4' twice.";
  static constexpr const char* kMsgTemplateForm =
      "@qlnstr_CDefinitionText_parse_TemplateForm The template at line %2 of '%1' needs the "
      "attributes name and base only, and exactly one body element and no text.";
  static constexpr const char* kMsgTemplateBody =
      "@qlnstr_CDefinitionText_parse_TemplateBody The body <%3> of template '%2' at line %4 of "
      "'%1' is not tagged with its base '%5'.";
  static constexpr const char* kMsgNotRepresentable =
      "@qlnstr_CDefinitionText_print_NotRepresentable Node '%1' (tag '%2') cannot be written as "
      "definitions text: %3.";

  // Reads the text `xml` (named `sourceName` in messages) into `root`, whose
  // children become the top-level nodes. `root` is left alone on failure.
  static CErrorPtr parse(std::string_view xml, std::string_view sourceName, CDataNode& root);
  // Writes the definitions whose top-level nodes are the children of `root`
  // as text that parse() reads back into the same nodes.
  static CErrorPtr print(const CDataNode& root, std::string& xml);
};

}  // namespace qln
