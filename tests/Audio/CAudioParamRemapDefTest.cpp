/*
 * Tests remap definitions built under a process object "audio.modMain". It covers pairs taken from
 * an orig and new attribute or from a content list, how their paths resolve against that process,
 * and the messages for empty or broken definitions. The constructor registers the link creators so
 * the remap node can be built.
 */
#include <gtest/gtest.h>

#include "Audio/CAudioParamLinkCreators.h"
#include "Audio/CAudioParamRemapDef.h"
#include "support/ParamFixture.h"

namespace qln::test {
namespace {

class CAudioParamRemapDefTest : public ParamFixture {
 protected:
  CAudioParamRemapDefTest() {
    EXPECT_FALSE(registry.registerCreators(CAudioParamLinkCreators::table()));
  }

  // A remap under process definition "audio.modMain", with a content child
  // when `list` is given.
  CErrorPtr makeRemap(const CAttrs& attrs, const char* list, CAudioParamRemapDef*& remap) {
    CDataNode node(CAudioParamRemapDef::kTag, "remap");
    for (const auto& [attr, value] : attrs) node.attr(attr, value);
    // The list goes in the value attribute of a content child.
    if (list) node.addChild(CDataNode(CObject::kTagContent, "content").attr("value", list));
    CObject& process = build(*shared->findObject("audio"), CDataNode("core:object", "modMain"));
    remap = &dynamic_cast<CAudioParamRemapDef&>(build(process, node));
    return remap->initialize();
  }

  using CPairs = std::vector<std::pair<std::string, std::string>>;
  static CPairs fullPaths(const CAudioParamRemapDef& remap) {
    CPairs paths;
    for (const auto& pair : remap.pairs()) {
      paths.emplace_back(CAudioParamRemapDef::origPath("audio.modMain", pair),
                         CAudioParamRemapDef::standInPath("audio.modMain", pair));
    }
    return paths;
  }
};

TEST_F(CAudioParamRemapDefTest, AttributePairAndContentListBothGivePairs) {
  CAudioParamRemapDef* remap = nullptr;
  ASSERT_FALSE(makeRemap({{"orig", "modKoren.mu"}, {"new", "koren-params.mu"}}, nullptr, remap));
  EXPECT_EQ(fullPaths(*remap),
            (CPairs{{"audio.modMain.modKoren.mu", "audio.modMain.koren-params.mu"}}));

  ASSERT_FALSE(makeRemap({}, " modKoren.mode = mode;modOs.factor= ^^oversampling ; ", remap));
  // Entries split at semicolons, spaces around names and the equals sign are dropped, and the
  // empty last entry is skipped. Each caret climbs one level, so from "audio.modMain"
  // "^^oversampling" reaches the root and "^oversampling" reaches "audio".
  EXPECT_EQ(fullPaths(*remap), (CPairs{{"audio.modMain.modKoren.mode", "audio.modMain.mode"},
                                       {"audio.modMain.modOs.factor", "oversampling"}}));
  EXPECT_EQ(CAudioParamRemapDef::resolve("audio.modMain", "^oversampling"), "audio.oversampling");
}

TEST_F(CAudioParamRemapDefTest, RefusesEmptyDefinitionsAndBrokenEntries) {
  struct {
    CAttrs attrs;
    const char* list;
    const char* message;
  } const kCases[] = {
      {{}, nullptr, CAudioParamRemapDef::kMsgNoRemapsDefined},
      {{{"orig", "modKoren.mu"}}, " ; ", CAudioParamRemapDef::kMsgNoRemapsDefined},
      {{},
       "a = b; broken;",
       "@qlnstr_CAudioParamRemapDef_init_InvalidRemap Invalid remapping string 'broken' defined."},
      {{},
       "a = b = c;",
       "@qlnstr_CAudioParamRemapDef_init_InvalidRemap Invalid remapping string 'a = b = c' "
       "defined."},
      {{},
       "= b;",
       "@qlnstr_CAudioParamRemapDef_init_InvalidRemap Invalid remapping string '= b' defined."},
  };
  // An orig without new adds no pair, so a list of only blanks leaves none. A broken entry is
  // quoted trimmed in its message.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.message);
    CAudioParamRemapDef* remap = nullptr;
    CErrorPtr error = makeRemap(c.attrs, c.list, remap);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message(), c.message);
  }
}

}  // namespace
}  // namespace qln::test
