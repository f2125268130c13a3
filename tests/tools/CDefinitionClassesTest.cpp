/*
 * Tests how the definition classes check and trim attributes against what each registered class
 * declares. The fixture registers four test classes whose declarations differ, parses definition
 * text into nodes, and compiles trimmed nodes to bytes. Undeclared attributes are reported per
 * object with tag and dotted path, and values equal to a declared default are dropped before
 * writing.
 */
#include "CDefinitionClasses.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CDefinitionText.h"
#include "CDefinitionWriter.h"
#include "Core/CCreatorRegistry.h"
#include "Core/CDataNode.h"
#include "Core/CObject.h"

namespace qln::test {
namespace {

// "test:listed" reads `k` (absent reads as "off") and `plain`; "test:quiet"
// lists nothing, so any attribute passes; "test:bare" reads none; "test:derived"
// reads its base's and `own`.
void declareListed(CClassDecl& declaration) {
  // Each declaration starts from the base object's own.
  CObject::declare(declaration);
  // Declares k with the default off, which trimming treats as absent.
  declaration.addAttr("k", std::string("off"));
  declaration.addAttr("plain");
}

void declareBare(CClassDecl& declaration) {
  CObject::declare(declaration);
  declaration.addNoAttrs();
}

void declareDerived(CClassDecl& declaration) {
  declareListed(declaration);
  declaration.addAttr("own");
}

class CDefinitionClassesTest : public ::testing::Test {
 protected:
  CDefinitionClassesTest() {
    // The all-null record ends the table.
    static const CCreatorRecord kTable[] = {
        {"test:listed", &createObjectOf<CObject>, &declareListed},
        {"test:quiet", &createObjectOf<CObject>, &CObject::declare},
        {"test:bare", &createObjectOf<CObject>, &declareBare},
        {"test:derived", &createObjectOf<CObject>, &declareDerived},
        {nullptr, nullptr, nullptr},
    };
    EXPECT_FALSE(registry.registerCreators(kTable));
  }

  CDataNode parse(const char* text) {
    CDataNode root{std::string(), std::string()};
    EXPECT_FALSE(CDefinitionText::parse(text, "defs.xml", root));
    return root;
  }

  std::vector<std::uint8_t> compiled(const char* text) {
    std::vector<std::uint8_t> blob;
    // Trims before writing, so defaults are dropped from the compiled bytes.
    EXPECT_FALSE(CDefinitionWriter::write(classes.trimmed(parse(text)), blob));
    return blob;
  }

  CCreatorRegistry registry;
  // Declared after registry, so it is built from an already constructed registry.
  CDefinitionClasses classes{registry};
};

TEST_F(CDefinitionClassesTest, WarnsOfEachUndeclaredAttributeWithTagAndPath) {
  // kk on test:listed is reported; anything on test:quiet and whatever on an unregistered tag are
  // not. The nested object's path joins names as top.a, and a template's body is reported under
  // the template's name.
  const CDataNode root = parse(R"(<definitions>
    <test:quiet name="top" anything="1">
      <test:listed name="a" k="on" plain="x" kk="1"/>
      <unknown:tag name="u" whatever="2"/>
    </test:quiet>
    <template name="t" base="test:listed"><test:listed stray=""/></template>
  </definitions>)");
  const std::vector<std::string> expected = {
      "defs.xml: <test:listed> 'top.a' has attribute 'kk', which its class does not declare",
      "defs.xml: <test:listed> 't' has attribute 'stray', which its class does not declare",
  };
  EXPECT_EQ(classes.undeclared(root, "defs.xml"), expected);
}

TEST_F(CDefinitionClassesTest, AClassReadingNoneWarnsOfAnyAndADerivedOneAcceptsItsBases) {
  const CDataNode root = parse(R"(<definitions>
    <test:bare name="b" x="1"/>
    <test:derived name="d" k="on" plain="p" own="o" stray="s"/>
  </definitions>)");
  const std::vector<std::string> expected = {
      "defs.xml: <test:bare> 'b' has attribute 'x', which its class does not declare",
      "defs.xml: <test:derived> 'd' has attribute 'stray', which its class does not declare",
  };
  // The derived class accepts k, plain and own from its chain and reports only stray.
  EXPECT_EQ(classes.undeclared(root, "defs.xml"), expected);
}

TEST_F(CDefinitionClassesTest, ValuesThatReadAsAbsentCompileAsLeftOut) {
  // Spelt out or left out, the same objects compile to the same bytes;
  // any other value, and attributes of classes that list nothing, are kept.
  EXPECT_EQ(compiled(R"(<definitions><test:listed name="a" k="off" plain=""/></definitions>)"),
            compiled(R"(<definitions><test:listed name="a" plain=""/></definitions>)"));
  EXPECT_EQ(compiled(R"(<definitions><template name="t" base="test:listed">
              <test:listed k="off"/></template></definitions>)"),
            compiled(R"(<definitions><template name="t" base="test:listed">
              <test:listed/></template></definitions>)"));
  // k="on" differs from its default, and test:quiet declares no k, so both keep the attribute and
  // change the bytes.
  EXPECT_NE(compiled(R"(<definitions><test:listed name="a" k="on"/></definitions>)"),
            compiled(R"(<definitions><test:listed name="a"/></definitions>)"));
  EXPECT_NE(compiled(R"(<definitions><test:quiet name="a" k="off"/></definitions>)"),
            compiled(R"(<definitions><test:quiet name="a"/></definitions>)"));
}

}  // namespace
}  // namespace qln::test
