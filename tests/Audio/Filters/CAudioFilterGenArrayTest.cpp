/*
 * Tests the generator array, which maps an integer index to the generator named by one of its
 * items. Each test builds a data tree under holder(), loads it, and finds the array with
 * loadAndFind. The tests check that generate() runs the chosen item's generator and appends to the
 * list it is given. They also check that firGenerator() returns only FIR generators, and that
 * loading reports each kind of bad item with its exact message.
 */
#include "Audio/Filters/CAudioFilterGenArray.h"

#include <cmath>
#include <string>

#include "Audio/Filters/CAudioFilterBypassGen.h"
#include "Audio/Filters/CAudioFilterFIRHilbGen.h"
#include "Audio/Filters/CAudioFilterGenArrayItem.h"
#include "Audio/Filters/CAudioFilterLPHP1Gen.h"
#include "FilterGenFixture.h"
#include "support/FilterResponse.h"

namespace qln::test {
namespace {

using test::FilterGenFixture;
using test::magnitudeOf;

constexpr double kFreq = 1000.0;

class CAudioFilterGenArrayTest : public FilterGenFixture {
 protected:
  // Builds one item node. Its index attribute is the key generate() looks up, and fltgen is the
  // dotted path of the generator it selects; that path is resolved when the tree loads.
  static CDataNode item(const char* name, const char* index, const char* fltgen) {
    CDataNode node(CAudioFilterGenArrayItem::kTag, name);
    node.attr(CAudioFilterGenArrayItem::kAttrIndex, index)
        .attr(CAudioFilterGenArrayItem::kAttrFltGen, fltgen);
    return node;
  }

  // An array declared before the generators its items name, as "off" (0),
  // "low" (1) and "high" (3).
  static CDataNode arrayFirst() {
    CDataNode flt = holder();
    CDataNode& array = flt.addChild(CDataNode(CAudioFilterGenArray::kTag, "array"));
    array.addChild(item("off", "0", "flt.bypass"));
    array.addChild(item("low", "1", "flt.lp1"));
    array.addChild(item("high", "3", "flt.hp1"));
    flt.addChild(CDataNode(CAudioFilterBypassGen::kTag, "bypass"));
    flt.addChild(CDataNode(CAudioFilterLPHP1Gen::kTag, "lp1"))
        .attr(CAudioFilterGen::kAttrType, "0");
    flt.addChild(CDataNode(CAudioFilterLPHP1Gen::kTag, "hp1"))
        .attr(CAudioFilterGen::kAttrType, "1");
    return flt;
  }

  // Generates into a fresh list and expects success. Even an index with no item must return true,
  // and simply add nothing.
  static CAudioFilterSectionList sectionsAt(const CAudioFilterGenArray& array, int index) {
    CAudioFilterSectionList sections;
    EXPECT_TRUE(array.generate(index, {kFreq, 1.0, 1.0}, kSampleRate, sections));
    return sections;
  }
};

TEST_F(CAudioFilterGenArrayTest, IndexSelectsTheItemsGenerator) {
  const auto& array = loadAndFind<CAudioFilterGenArray>(arrayFirst(), "flt.array");
  // Index 0 selects the bypass generator, which contributes no sections.
  EXPECT_TRUE(sectionsAt(array, 0).empty());
  const CAudioFilterSectionList low = sectionsAt(array, 1);
  ASSERT_EQ(low.size(), 1);
  // Unity gain at DC marks the low-pass, and zero gain at DC marks the high-pass, so the two items
  // cannot be confused.
  EXPECT_NEAR(magnitudeOf(low, 0.0, kSampleRate), 1.0, 1e-12);
  const CAudioFilterSectionList high = sectionsAt(array, 3);
  ASSERT_EQ(high.size(), 1);
  EXPECT_NEAR(magnitudeOf(high, 0.0, kSampleRate), 0.0, 1e-12);
  // Indices without an item pass the signal.
  EXPECT_TRUE(sectionsAt(array, 2).empty());
  // Negative indices are treated like any other missing index.
  EXPECT_TRUE(sectionsAt(array, -1).empty());
}

// Fills kCapacity - 1 slots with low-passes, then lets the high-pass take the last one. A further
// call must fail and leave the list full. The last slot holding the high-pass shows that sections
// are appended, and that nothing already in the list is replaced.
TEST_F(CAudioFilterGenArrayTest, AppendsToWhatTheListHolds) {
  const auto& array = loadAndFind<CAudioFilterGenArray>(arrayFirst(), "flt.array");
  CAudioFilterSectionList sections;
  for (int i = 1; i < CAudioFilterSectionList::kCapacity; ++i) {
    ASSERT_TRUE(array.generate(1, {kFreq, 1.0, 1.0}, kSampleRate, sections));
  }
  EXPECT_TRUE(array.generate(3, {kFreq, 1.0, 1.0}, kSampleRate, sections));
  EXPECT_FALSE(array.generate(3, {kFreq, 1.0, 1.0}, kSampleRate, sections));
  ASSERT_EQ(sections.size(), CAudioFilterSectionList::kCapacity);
  EXPECT_EQ(sections[CAudioFilterSectionList::kCapacity - 1].kind,
            CAudioFilterSection::kFirstOrderHighPass);
}

TEST_F(CAudioFilterGenArrayTest, HandsOutOnlyFIRGenerators) {
  CDataNode flt = holder();
  CDataNode& mixed = flt.addChild(CDataNode(CAudioFilterGenArray::kTag, "array"));
  mixed.addChild(item("low", "1", "flt.lp1"));
  mixed.addChild(item("fir", "5", "flt.hilb"));
  flt.addChild(CDataNode(CAudioFilterLPHP1Gen::kTag, "lp1")).attr(CAudioFilterGen::kAttrType, "0");
  flt.addChild(CDataNode(CAudioFilterFIRHilbGen::kTag, "hilb"));
  const auto& array = loadAndFind<CAudioFilterGenArray>(flt, "flt.array");
  // firGenerator hands back the very object found at the item's path, not a copy.
  EXPECT_EQ(array.firGenerator(5), root->findObject("flt.hilb"));
  // Index 1 names an IIR generator, so the answer is null just as for the unused index 2.
  EXPECT_EQ(array.firGenerator(1), nullptr);
  EXPECT_EQ(array.firGenerator(2), nullptr);
  // Filters that run sections get none from it.
  EXPECT_TRUE(sectionsAt(array, 5).empty());
}

TEST_F(CAudioFilterGenArrayTest, RefusesBadItems) {
  struct CCase {
    const char* what;
    CDataNode flt;
    const char* message;
  };
  CCase cases[] = {
      {"item outside an array", holder(),
       "@qlnstr_CAudioFilterGenArrayItem_init_InvalidParent CAudioFilterGenArray class parent "
       "expected."},
      {"empty path", holder(),
       "@qlnstr_CObject_findObjectByAttr_AttrEmpty Object name attribute 'fltgen' cannot be "
       "empty."},
      {"path to nothing", holder(),
       "@qlnstr_CObject_findObjectByAttr_FindError Name attribute 'fltgen' refers to a "
       "non-existent object 'flt.nothing' ('flt.nothing')"},
      {"path to another class", holder(),
       "@qlnstr_CObject_findObjectByAttr_CastError Name attribute 'fltgen' refers to object "
       "'flt.array' ('flt.array') of incompatible type."},
      {"index twice", holder(),
       "@qlnstr_CAudioFilterGenArray_initChilds_DuplicateIndex Filter index '1' is given more "
       "than once."},
  };
  // The item sits under a plain object instead of an array, so its parent check fails.
  cases[0].flt.addChild(CDataNode("core:object", "plain")).addChild(item("i", "0", "flt.b"));
  const char* paths[] = {"", "flt.nothing", "flt.array"};
  for (int i = 0; i < 3; ++i) {
    cases[i + 1]
        .flt.addChild(CDataNode(CAudioFilterGenArray::kTag, "array"))
        .addChild(item("i", "0", paths[i]));
  }
  CDataNode& twice = cases[4].flt.addChild(CDataNode(CAudioFilterGenArray::kTag, "array"));
  twice.addChild(item("a", "1", "flt.b"));
  twice.addChild(item("b", "1", "flt.b"));
  // Each row starts from an empty root so objects loaded by earlier rows cannot clash. The bypass
  // "b" is added to every tree so that "flt.b" resolves, leaving only the fault the row tests.
  for (CCase& row : cases) {
    SCOPED_TRACE(row.what);
    root = std::make_unique<CObject>();
    row.flt.addChild(CDataNode(CAudioFilterBypassGen::kTag, "b"));
    EXPECT_EQ(loadError(row.flt), row.message);
  }
}

}  // namespace
}  // namespace qln::test
