/*
 * Tests the text form of definitions: parsing XML into data nodes, refusing malformed text with an
 * identifier and location, printing nodes back, and compile, dump and compile again giving
 * identical bytes. compile parses text and writes a blob; dump decodes a blob and prints its text,
 * the route a round trip takes.
 */
#include "CDefinitionText.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "CDefinitionWriter.h"
#include "Core/CDataNode.h"
#include "Core/CXMLDataLoader.h"

namespace qln::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

CErrorPtr compile(std::string_view text, Bytes& blob) {
  CDataNode root{std::string(), std::string()};
  QLN_TRY(CDefinitionText::parse(text, "test.xml", root));
  QLN_TRY(CDefinitionWriter::write(root, blob));
  return nullptr;
}

// What `qlnc dump` prints for a blob.
CErrorPtr dump(const Bytes& blob, std::string& text) {
  CDataNode root{std::string(), std::string()};
  QLN_TRY(CXMLDataLoader::decode(blob.data(), blob.size(), "blob", root));
  QLN_TRY(CDefinitionText::print(root, text));
  return nullptr;
}

// Being a void helper, a failed ASSERT returns from it only; the caller's test carries on but is
// marked failed.
void expectRoundTrip(std::string_view text, std::string* printed = nullptr) {
  Bytes first;
  CErrorPtr error = compile(text, first);
  ASSERT_FALSE(error) << error->message();
  std::string dumped;
  error = dump(first, dumped);
  ASSERT_FALSE(error) << error->message();
  Bytes second;
  error = compile(dumped, second);
  ASSERT_FALSE(error) << error->message() << "\n" << dumped;
  // Byte equality, not text equality: the printed text may differ from the source while encoding
  // the same nodes.
  EXPECT_EQ(first, second) << dumped;
  if (printed) *printed = dumped;
}

TEST(CDefinitionTextTest, TextFormsAndTemplatesBecomeNodes) {
  CDataNode root{std::string(), std::string()};
  // Comments vanish, entities and CDATA are decoded, and text runs become children with a value
  // attribute, trimmed at their ends, so '  one ' and '& two' join as 'one & two' beside the br
  // element.
  ASSERT_FALSE(CDefinitionText::parse(R"(<?xml version="1.0"?>
    <definitions>
      <!-- comments are ignored -->
      <p name="n" a="1" b="&lt;2&gt;">  one <![CDATA[& two]]>  <br/> three </p>
      <template name="ui:win" base="ui:window-drag">
        <ui:window-drag title="{*/^ title}"/>
      </template>
    </definitions>)",
                                      "test.xml", root));
  ASSERT_EQ(root.children().size(), 2u);
  const CDataNode& p = root.children()[0];
  EXPECT_EQ(p.tag(), "p");
  EXPECT_EQ(p.name(), "n");
  EXPECT_EQ(p.attributes(), (std::vector<CDataNode::CAttribute>{{"a", "1"}, {"b", "<2>"}}));
  ASSERT_EQ(p.children().size(), 3u);
  EXPECT_EQ(p.children()[0].attributes(),
            (std::vector<CDataNode::CAttribute>{{"value", "one & two"}}));
  EXPECT_EQ(p.children()[1].tag(), "br");
  EXPECT_EQ(p.children()[2].attributes(), (std::vector<CDataNode::CAttribute>{{"value", "three"}}));
  const CDataNode& win = root.children()[1];
  // A template keeps its own name as tag, its base as baseTag, and its single child as body.
  ASSERT_TRUE(win.isTemplate());
  EXPECT_EQ(win.tag(), "ui:win");
  EXPECT_EQ(win.baseTag(), "ui:window-drag");
  EXPECT_EQ(win.body()->attributes(),
            (std::vector<CDataNode::CAttribute>{{"title", "{*/^ title}"}}));
}

TEST(CDefinitionTextTest, MalformedTextIsRejected) {
  // Each case gives the error identifier and a fragment the message must contain, such as a line
  // number or the file name.
  const struct {
    const char* text;
    const char* identifier;
    const char* fragment;
  } cases[] = {
      {"<definitions>\n  <a>\n</definitions>", "@qlnstr_CDefinitionText_parse_Syntax", "line 3"},
      {"<objects/>", "@qlnstr_CDefinitionText_parse_Root", "test.xml"},
      {"<definitions version=\"1\"/>", "@qlnstr_CDefinitionText_parse_Root", "test.xml"},
      {"<definitions>\n<a k=\"1\" k=\"2\"/></definitions>",
       "@qlnstr_CDefinitionText_parse_DuplicateAttribute", "line 2"},
      {"<definitions><template name=\"t\"><a/></template></definitions>",
       "@qlnstr_CDefinitionText_parse_TemplateForm", "line 1"},
      {"<definitions><template name=\"t\" base=\"a\" x=\"1\"><a/></template></definitions>",
       "@qlnstr_CDefinitionText_parse_TemplateForm", "line 1"},
      {"<definitions><template name=\"t\" base=\"a\"><a/><a/></template></definitions>",
       "@qlnstr_CDefinitionText_parse_TemplateForm", "line 1"},
      {"<definitions><template name=\"t\" base=\"a\">text<a/></template></definitions>",
       "@qlnstr_CDefinitionText_parse_TemplateForm", "line 1"},
      {"<definitions><template name=\"t\" base=\"a\"><b/></template></definitions>",
       "@qlnstr_CDefinitionText_parse_TemplateBody", "<b>"},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.text);
    // A root that must keep its tag, showing failed parsing leaves it as it was.
    CDataNode root{"kept", std::string()};
    CErrorPtr error = CDefinitionText::parse(entry.text, "test.xml", root);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->identifier(), entry.identifier);
    EXPECT_NE(error->message().find(entry.fragment), std::string::npos) << error->message();
    EXPECT_EQ(root.tag(), "kept");
  }
}

TEST(CDefinitionTextTest, DumpThenCompileGivesTheSameBytes) {
  std::string printed;
  // Mixes escaped characters, empty and padded values, repeated content nodes, a carriage return,
  // non-ASCII text, a nested template whose body tag is template, and a plain template.
  expectRoundTrip(R"(<definitions>
      <p a="line&#10;break &quot;quoted&quot; &amp; tab&#9;" b="">text <b>bold</b> tail<br/></p>
      <c><content name="content" value="  padded  "/></c>
      <d><content name="content" value="one"/><content name="content" value="two"/></d>
      <e>first&#13;second</e>
      <f name="ünïcode">Grüße</f>
      <outer><template name="inner" base="template"><template k="v"/></template></outer>
      <template name="t" base="x:y"><x:y name="body">text</x:y></template>
    </definitions>)",
                  &printed);
  // Text that would not read back the same stays an explicit content node.
  EXPECT_NE(printed.find(R"(value="  padded  ")"), std::string::npos) << printed;
  // The second of two adjacent content nodes is checked to stay explicit, and inline markup to
  // stay markup.
  EXPECT_NE(printed.find(R"(<content name="content" value="two")"), std::string::npos) << printed;
  EXPECT_NE(printed.find("<b>bold</b>"), std::string::npos) << printed;
}

TEST(CDefinitionTextTest, ProductSharedDataRoundTrips) {
  // Reads the product's real shared data from the source tree, in binary so line endings stay as
  // stored.
  std::ifstream in(std::string(QLN_SOURCE_ROOT) + "/Emberline/Data/SharedData.xml",
                   std::ios::binary);
  const std::string text(std::istreambuf_iterator<char>(in), {});
  ASSERT_FALSE(text.empty());
  expectRoundTrip(text);
  // Compiling the same text twice must give the same bytes, beside the round trip.
  Bytes again;
  Bytes first;
  ASSERT_FALSE(compile(text, first));
  ASSERT_FALSE(compile(text, again));
  EXPECT_EQ(first, again);
}

TEST(CDefinitionTextTest, NodesWithoutATextFormAreNotPrinted) {
  // Three roots the text form cannot carry: a name attribute beside the node's own name, an empty
  // tag, and a bare template tag.
  CDataNode nameAttribute{std::string(), std::string()};
  nameAttribute.addChild(CDataNode("a", "x")).attr("name", "y");
  CDataNode emptyTag{std::string(), std::string()};
  emptyTag.addChild(CDataNode("", "x"));
  CDataNode templateTag{std::string(), std::string()};
  templateTag.addChild(CDataNode("template", "x"));
  for (const CDataNode* root : {&nameAttribute, &emptyTag, &templateTag}) {
    std::string text = "kept";
    CErrorPtr error = CDefinitionText::print(*root, text);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->identifier(), "@qlnstr_CDefinitionText_print_NotRepresentable");
    // A failed print leaves the output string untouched.
    EXPECT_EQ(text, "kept");
  }
}

}  // namespace
}  // namespace qln::test
