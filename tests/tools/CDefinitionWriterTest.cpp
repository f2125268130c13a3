#include "CDefinitionWriter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CDefinitionText.h"
#include "Core/CDataNode.h"
#include "Core/CXMLDataLoader.h"

namespace qln::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr const char* kSmallText = R"(<definitions>
  <a name="x" k="v">hi</a>
  <template name="t" base="a"><a k="x"/></template>
</definitions>)";

// kSmallText compiled by hand. Strings by first use: "" a x k v content
// value hi t; the pool holds them sorted: "" a content hi k t v value x.
const Bytes kSmallBlob = {
    9, 0, 0, 0,   // N
    64, 0, 0, 0,  // TreeOffset = 4N + 28 pool bytes
    // Offset[i] from byte 8: the table takes 36 bytes, then the pool.
    36, 0, 0, 0, 37, 0, 0, 0, 62, 0, 0, 0, 50, 0, 0, 0, 54, 0, 0, 0,  // "" a x k v
    39, 0, 0, 0, 56, 0, 0, 0, 47, 0, 0, 0, 52, 0, 0, 0,               // content value hi t
    0, 'a', 0, 'c', 'o', 'n', 't', 'e', 'n', 't', 0, 'h', 'i', 0, 'k', 0, 't', 0, 'v', 0, 'v', 'a',
    'l', 'u', 'e', 0, 'x', 0, 0, 0, 0, 0, 0, 0, 0, 2,
    0,                                      // root: no tag, no name, object, A = 0, C = 2
    1, 0, 2, 0, 0, 1, 0, 3, 0, 4, 0,        // a "x", object, k = v
    1, 0,                                   //   one child
    5, 0, 5, 0, 0, 1, 0, 6, 0, 7, 0,        //   content "content", value = hi
    0, 0,                                   //   no children
    8, 0, 0, 0, 1, 1, 0, 13, 0, 0, 0,       // t, template, base a, body of 13 bytes
    1, 0, 0, 0, 0, 1, 0, 3, 0, 2, 0, 0, 0,  // a, object, k = x, no children
};

CDataNode parsed(std::string_view text) {
  CDataNode root{std::string(), std::string()};
  CErrorPtr error = CDefinitionText::parse(text, "test.xml", root);
  EXPECT_FALSE(error) << error->message();
  return root;
}

Bytes compiled(std::string_view text) {
  Bytes blob;
  CErrorPtr error = CDefinitionWriter::write(parsed(text), blob);
  EXPECT_FALSE(error) << error->message();
  return blob;
}

TEST(CDefinitionWriterTest, WritesTheHandCompiledBytes) {
  EXPECT_EQ(compiled(kSmallText), kSmallBlob);
}

TEST(CDefinitionWriterTest, LoaderReadsTheHandCompiledBytesAsTheText) {
  CDataNode root{std::string(), std::string()};
  ASSERT_FALSE(CXMLDataLoader::decode(kSmallBlob.data(), kSmallBlob.size(), "small", root));
  ASSERT_EQ(root.children().size(), 2u);
  const CDataNode& a = root.children()[0];
  EXPECT_EQ(a.tag(), "a");
  EXPECT_EQ(a.name(), "x");
  EXPECT_EQ(a.attributes(), (std::vector<CDataNode::CAttribute>{{"k", "v"}}));
  ASSERT_EQ(a.children().size(), 1u);
  EXPECT_EQ(a.children()[0].tag(), "content");
  EXPECT_EQ(a.children()[0].name(), "content");
  EXPECT_EQ(a.children()[0].attributes(), (std::vector<CDataNode::CAttribute>{{"value", "hi"}}));
  const CDataNode& t = root.children()[1];
  ASSERT_TRUE(t.isTemplate());
  EXPECT_EQ(t.tag(), "t");
  EXPECT_EQ(t.baseTag(), "a");
  EXPECT_EQ(t.body()->attributes(), (std::vector<CDataNode::CAttribute>{{"k", "x"}}));
}

TEST(CDefinitionWriterTest, LimitsOfTheCompiledFormAreErrors) {
  CDataNode wide{std::string(), std::string()};
  CDataNode& parent = wide.addChild(CDataNode("parent", "p"));
  for (std::size_t i = 0; i <= CDefinitionWriter::kMaxCount; ++i)
    parent.addChild(CDataNode("c", ""));
  CDataNode manyStrings{std::string(), std::string()};
  CDataNode& holder = manyStrings.addChild(CDataNode("holder", ""));
  for (std::size_t i = 0; i < CDefinitionWriter::kMaxStrings / 2; ++i) {
    holder.attr("n" + std::to_string(i), "v" + std::to_string(i));
  }
  CDataNode withNul{std::string(), std::string()};
  withNul.addChild(CDataNode("a", std::string("x\0y", 3)));

  const struct {
    const CDataNode* root;
    const char* identifier;
  } cases[] = {
      {&wide, "@qlnstr_CDefinitionWriter_write_TooManyChildren"},
      {&manyStrings, "@qlnstr_CDefinitionWriter_write_TooManyStrings"},
      {&withNul, "@qlnstr_CDefinitionWriter_write_NulInString"},
  };
  for (const auto& entry : cases) {
    Bytes blob = {1, 2, 3};
    CErrorPtr error = CDefinitionWriter::write(*entry.root, blob);
    ASSERT_TRUE(error) << entry.identifier;
    EXPECT_EQ(error->identifier(), entry.identifier);
    EXPECT_EQ(blob, (Bytes{1, 2, 3}));
  }
}

}  // namespace
}  // namespace qln::test
