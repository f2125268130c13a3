/*
 * These tests cover path lookup in an object tree. "^" steps to the parent, "." is the asking
 * object, a leading "/" or a bare name starts at the root, and "shared::" starts at a separately
 * registered shared root. Each test builds a small fixed tree and resolves paths from a deep
 * object, checking results by full name or pointer. They also pin down the exact error texts from
 * findObjectChecked and findObjectByAttr. The last fixture puts a template instance inside the
 * tree, to show that "/" means the instance while lookups that fail there fall back to the
 * enclosing tree.
 */
#include <gtest/gtest.h>

#include <string>

#include "Core/CDataNode.h"
#include "Core/CObject.h"
#include "ObjectFixture.h"

namespace qln::test {
namespace {

using test::CProbe;

// root (unnamed)
//   a
//     b (probe)
//       c
//     d
//   e
class CObjectPathTest : public test::ObjectFixture {
 protected:
  // b is a CProbe so the typed lookups below can succeed on it and fail on the plain objects
  // around it.
  CObjectPathTest() {
    CDataNode a("core:object", "a");
    a.addChild(CDataNode(CProbe::kTag, "b")).addChild(CDataNode("core:object", "c"));
    a.addChild(CDataNode("core:object", "d"));
    build(*root, a);
    build(*root, CDataNode("core:object", "e"));
  }

  // Lookups through this helper start at the root, so a bare path such as "a.b" names an object by
  // its full name.
  CObject* at(std::string_view path) { return root->findObject(path); }
  CObject& c() { return *at("a.b.c"); }
};

struct PathCase {
  const char* path;
  const char* expected;  // full-name of the result; null when nothing is found
};

TEST_F(CObjectPathTest, ResolvesPathsFromADeepObject) {
  // The table traces paths from c, which is a.b.c. For example "^^d" goes up to b, then to a, then
  // into d, giving a.d. "^^^" reaches the unnamed root, whose full name is empty. One more "^"
  // goes above the root and finds nothing. Bare names and a leading "/" start from the root.
  const PathCase cases[] = {
      {"^", "a.b"},     {"^^", "a"},        {"^^d", "a.d"},    {"^^^e", "e"},
      {"^.^.d", "a.d"}, {"^^^", ""},        {"^^^^", nullptr}, {"^^^^e", nullptr},
      {".", "a.b.c"},   {"a.b.c", "a.b.c"}, {"/a.d", "a.d"},   {"/", ""},
      {"", ""},         {"e", "e"},         {"a.x", nullptr},  {"a.b.c.x", nullptr},
      {"^x", nullptr},
  };
  for (const PathCase& pc : cases) {
    const CObject* found = c().findObject(pc.path);
    const std::string got = found ? found->fullName() : "<none>";
    EXPECT_EQ(got, pc.expected ? pc.expected : "<none>") << "path '" << pc.path << "'";
  }
  // This check confirms that the empty full name in the table really is the root object.
  EXPECT_EQ(c().findObject("^^^"), root.get());
}

TEST_F(CObjectPathTest, SharedPathsResolveInTheSharedTreeFromAnyTree) {
  CObject shared;
  CDataNode audio("core:object", "audio");
  audio.addChild(CDataNode("core:object", "modOutput"));
  build(shared, audio);
  // An object of its own (a plug-in instance's) tree has the same names.
  build(*root, CDataNode("core:object", "audio"));

  // Before a shared root is set, "shared::" paths find nothing, even though this tree also has an
  // "audio" child.
  EXPECT_EQ(c().findObject("shared::audio.modOutput"), nullptr);
  CObject::setSharedRoot(&shared);
  CObject* found = c().findObject("shared::audio.modOutput");
  ASSERT_NE(found, nullptr);
  // The object found lies in the shared tree, not in the asking object's own tree with the same
  // names.
  EXPECT_EQ(found->root(), &shared);
  EXPECT_EQ(c().findObject("shared::audio"), shared.children()[0].get());
  EXPECT_EQ(c().findObject("shared::"), &shared);
  EXPECT_EQ(c().findObject("shared::audio.nothing"), nullptr);
}

TEST_F(CObjectPathTest, FindObjectCheckedReportsPathOriginAndAskingObject) {
  CObject* found = nullptr;
  CProbe* typed = nullptr;
  // The typed overload succeeds only if the found object is a CProbe, and writes it to the output
  // pointer.
  ASSERT_FALSE(c().findObjectChecked("^", typed));
  EXPECT_EQ(typed, at("a.b"));

  // The message quotes the path, then in parentheses the asker's full name joined to a relative
  // path. A "/" path is quoted without its slash, and a "shared::" path is quoted as given.
  CErrorPtr error = c().findObjectChecked("^nope", &CObject::isA<CObject>, found);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message(),
            "@qlnstr_CObject_findObjectChecked_FindError Unable to find object '^nope' "
            "('a.b.c^nope')");
  EXPECT_EQ(error->context(), "a.b.c");

  error = c().findObjectChecked("/a.zz", &CObject::isA<CObject>, found);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message(),
            "@qlnstr_CObject_findObjectChecked_FindError Unable to find object '/a.zz' ('a.zz')");

  error = c().findObjectChecked("^^d", typed);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message(),
            "@qlnstr_CObject_findObjectChecked_CastError Incompatible type of object '^^d' "
            "('a.b.c^^d')");
  EXPECT_EQ(error->context(), "a.b.c");
  // After a cast failure the typed output keeps its earlier value, a.b, rather than being cleared.
  EXPECT_EQ(typed, at("a.b"));

  error = c().findObjectChecked("shared::x", &CObject::isA<CObject>, found);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->text(), "Unable to find object 'shared::x' ('shared::x')");
  EXPECT_EQ(found, nullptr);
}

TEST_F(CObjectPathTest, FindObjectByAttrReportsAttributeValueAndOrigin) {
  CObject& asking = c();
  CProbe* typed = nullptr;

  // The attribute has not been set yet, so the first lookup fails with the empty-attribute error.
  CErrorPtr error = asking.findObjectByAttr("target", typed);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message(),
            "@qlnstr_CObject_findObjectByAttr_AttrEmpty Object name attribute 'target' cannot "
            "be empty.");
  EXPECT_EQ(error->context(), "a.b.c");

  ASSERT_FALSE(asking.setAttr("target", "^nope"));
  error = asking.findObjectByAttr("target", typed);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message(),
            "@qlnstr_CObject_findObjectByAttr_FindError Name attribute 'target' refers to a "
            "non-existent object '^nope' ('a.b.c^nope')");

  ASSERT_FALSE(asking.setAttr("target", "^^d"));
  error = asking.findObjectByAttr("target", typed);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message(),
            "@qlnstr_CObject_findObjectByAttr_CastError Name attribute 'target' refers to object "
            "'^^d' ('a.b.c^^d') of incompatible type.");
  EXPECT_EQ(error->context(), "a.b.c");

  // A bare attribute value is resolved from the root, so "a.b" finds the probe even when asked
  // from c.
  ASSERT_FALSE(asking.setAttr("target", "a.b"));
  ASSERT_FALSE(asking.findObjectByAttr("target", typed));
  EXPECT_EQ(typed, at("a.b"));
}

// editor root
//   ui
//     style
//   host
//     win (template instance)
//       caption
class CObjectInstanceRootTest : public test::ObjectFixture {
 protected:
  // The template body is an unnamed object holding a caption, whose attributes hold expressions
  // evaluated against instance paths, and its own "ui" child. createChild makes an instance of it
  // named win under host.
  CObjectInstanceRootTest() {
    CDataNode ui("core:object", "ui");
    ui.addChild(CDataNode("core:object", "style")).attr("is-shadow-hidden", "true");
    build(*root, ui);
    host = &build(*root, CDataNode("core:object", "host").attr("title", "Presets"));
    CDataNode body("core:object", "");
    body.addChild(CDataNode("core:object", "caption"))
        .attr("text", "{*/^ title}")
        .attr("shadow", "{*/ui.style is-shadow-hidden}");
    body.addChild(CDataNode("core:object", "ui"));
    CTemplateStore::instance().add(CDataNode::makeTemplate("ui:win", body));
    CErrorPtr error = host->createChild({.templateName = "ui:win", .childName = "win"}, win);
    EXPECT_FALSE(error);
  }

  CObject* host = nullptr;
  CObject* win = nullptr;
};

TEST_F(CObjectInstanceRootTest, SlashIsTheInstanceButNamesFallBackToTheEnclosingTree) {
  ASSERT_NE(win, nullptr);
  CObject& caption = *win->children()[0];
  EXPECT_TRUE(win->isTemplateInstance());
  EXPECT_EQ(caption.root(), win);
  EXPECT_EQ(caption.findObject("/"), win);
  EXPECT_EQ(caption.findObject("/^"), host);
  // The instance's own "ui" has no "style" child, so "/ui.style" falls back to the enclosing tree.
  // The whole path is retried there, not just its first name.
  EXPECT_EQ(caption.findObject("/ui.style"), root->children()[0]->children()[0].get());
  // A name the instance holds itself comes first.
  EXPECT_EQ(caption.findObject("/ui"), win->children()[1].get());
  EXPECT_EQ(caption.findObject("/nothing"), nullptr);
  EXPECT_EQ(caption.getAttr("text"), "Presets");
  EXPECT_EQ(caption.getAttr("shadow"), "true");
  // The full name runs through the instance to the top of the tree. Being an instance root does
  // not cut the name short.
  EXPECT_EQ(caption.fullName(), "host.win.caption");
}

}  // namespace
}  // namespace qln::test
