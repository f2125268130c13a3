/*
 * Checks how audio parameter definitions turn attribute sets into parameter info. It covers the
 * message of each failing init step and how the persistent, storable and global flags force one
 * another. It also covers how ranges, defaults, state names and switch names are parsed, the
 * binary info record and its reload, and how an allocation definition reads its attributes and
 * checks its index. Definitions come from the fixture's define and definition helpers, which take
 * the float or string base attributes merged with each case's changes through with().
 */
#include <gtest/gtest.h>

#include "Audio/CAudioParamAllocDef.h"
#include "Audio/CAudioParamDef.h"
#include "Core/CMemoryReaderStatic.h"
#include "Core/CWriteSeqBuffer.h"
#include "support/ParamFixture.h"

namespace qln::test {
namespace {

class CAudioParamDefTest : public ParamFixture {};

// One failing case: the attribute changes laid over the float base and the exact message the
// definition must return.
struct InitError {
  CAttrs changes;
  const char* message;
};

TEST_F(CAudioParamDefTest, EachInitialisationStepFailsWithItsMessage) {
  // "two" fails as a non-number, and a size of 2 is refused for string data. An empty converter2
  // leaves one converter for two elements, and an empty min list counts 0. A single max serves
  // only one of two elements, and a second max of 0 leaves element 1 with a zero range.
  const InitError cases[] = {
      {{{CAudioParamDef::kAttrElementSize, "0"}},
       "@qlnstr_CAudioParamDef_init_InvalidElementSize Invalid element size 0 specified."},
      {{{CAudioParamDef::kAttrElementSize, "two"}},
       "@qlnstr_CAudioParamDef_init_InvalidElementSize Invalid element size two specified."},
      {{{CAudioParamDef::kAttrElementSize, "2"}, {CAudioParamDef::kAttrDataType, "string"}},
       "@qlnstr_CAudioParamDef_init_ElementSizeStr Invalid element size 2 for non-float data "
       "specified."},
      {{{CAudioParamDef::kAttrConverter, "shared::cvt.none"}},
       "@qlnstr_CAudioParamInfo_parseConverterNames_ConverterNotFound Audio parameter converter "
       "'shared::cvt.none' not found."},
      {{{CAudioParamDef::kAttrConverter, "shared::audio"}},
       "@qlnstr_CAudioParamInfo_parseConverterNames_ConverterNotFound Audio parameter converter "
       "'shared::audio' not found."},
      {{{CAudioParamDef::kAttrElementSize, "2"}, {"converter2", ""}},
       "@qlnstr_CAudioParamInfo_parseConverterNames_NotEnoughConverters Not enough converters "
       "defined 1 (should be 2)."},
      {{{CAudioParamDef::kAttrMinValues, ""}},
       "@qlnstr_CAudioParamInfo_parseMinMaxValues_NotEnoughMin Not enough minimum values defined "
       "0 (should be 1)."},
      {{{CAudioParamDef::kAttrElementSize, "2"}, {CAudioParamDef::kAttrMaxValues, "10"}},
       "@qlnstr_CAudioParamInfo_parseMinMaxValues_NotEnoughMax Not enough maximum values defined "
       "1 (should be 2)."},
      {{{CAudioParamDef::kAttrElementSize, "2"}, {CAudioParamDef::kAttrMaxValues, "10 0"}},
       "@qlnstr_CAudioParamInfo_parseMinMaxValues_Zero Zero default min-max values difference "
       "detected in element 1."},
      {{{CAudioParamDef::kAttrStateNames, "@koren-presets"}},
       "@qlnstr_CAudioParamInfo_parseStateNames_NoData No state names data available in "
       "'@koren-presets'."},
      {{{CAudioParamDef::kAttrDefValues, ""}},
       "@qlnstr_CAudioParamDef_init_NoDefValues No default values specified."},
  };
  int n = 0;
  for (const InitError& c : cases) {
    SCOPED_TRACE(c.message);
    // The counter gives each case its own definition name (p0, p1 and so on), and each must come
    // back as an error rather than a definition.
    CErrorPtr error = define("p" + std::to_string(n++), with(floatParamAttrs(), c.changes));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message(), c.message);
  }
}

// Text values for the three flag attributes and the flags the info must end up with.
struct FlagCase {
  const char* persistent;
  const char* storable;
  const char* global;
  bool isPersistent;
  bool isStorable;
  bool isGlobal;
};

TEST_F(CAudioParamDefTest, PersistentForcesNotStorableAndBothForceGlobal) {
  // Persistent forces storable off and global on, and storable forces global on. Global can also
  // be set alone, and only the all-false row leaves global off.
  const FlagCase cases[] = {
      {"true", "true", "false", true, false, true},
      {"false", "true", "false", false, true, true},
      {"false", "false", "true", false, false, true},
      {"false", "false", "false", false, false, false},
  };
  int n = 0;
  for (const FlagCase& c : cases) {
    const CAudioParamInfo& info =
        definition("f" + std::to_string(n++),
                   with(floatParamAttrs(), {{CAudioParamDef::kAttrIsPersistent, c.persistent},
                                            {CAudioParamDef::kAttrIsStorable, c.storable},
                                            {CAudioParamDef::kAttrIsGlobal, c.global}}))
            .info();
    EXPECT_EQ(info.isPersistent, c.isPersistent);
    EXPECT_EQ(info.isStorable, c.isStorable);
    EXPECT_EQ(info.isGlobal, c.isGlobal);
  }
}

TEST_F(CAudioParamDefTest, RangesAreReadInConverterUnitsAndNamesAsListed) {
  // The converter changes the unit of the given texts: 500, 20 and 100 come back as 0.5, 0.02 and
  // 0.1. A minimum above the maximum is kept as given.
  const CAudioParamInfo& info =
      definition("time", with(floatParamAttrs(), {{CAudioParamDef::kAttrConverter, "^^cvt.ms"},
                                                  {CAudioParamDef::kAttrMinValues, "500"},
                                                  {CAudioParamDef::kAttrMaxValues, "20"},
                                                  {CAudioParamDef::kAttrDefValues, "100"},
                                                  {CAudioParamDef::kAttrStateNames, "Off;On|I;"},
                                                  {CAudioParamDef::kAttrSwitchValues, "0, 1.5"},
                                                  {CAudioParamDef::kAttrSwitchNames, "Auto"}}))
          .info();
  EXPECT_EQ(info.name, "time");
  // The visual name is not among the changes, so it comes from the base float attributes.
  EXPECT_EQ(info.visualName, "Gain");
  EXPECT_DOUBLE_EQ(info.elements[0].min, 0.5);
  EXPECT_DOUBLE_EQ(info.elements[0].max, 0.02);
  EXPECT_DOUBLE_EQ(info.defaults.value(0, 0, 0), 0.1);
  // In "Off;On|I;" a semicolon ends each state and a bar splits the long name from the short one.
  // "Off" has no short part and reuses its long name, and the trailing semicolon adds a third,
  // empty state.
  EXPECT_EQ(info.stateLongNames, (std::vector<std::string>{"Off", "On", ""}));
  EXPECT_EQ(info.stateShortNames, (std::vector<std::string>{"Off", "I", ""}));
  EXPECT_EQ(info.switchValues, (std::vector<double>{0.0, 1.5}));
  // There are two switch values but one name, so the names are padded with an empty name to match
  // the values.
  EXPECT_EQ(info.switchNames, (std::vector<std::string>{"Auto", ""}));

  // A string parameter, given no range here, still reports this fixed range.
  const CAudioParamInfo& text = definition("text", stringParamAttrs()).info();
  EXPECT_EQ(text.elements[0].min, 0.0);
  EXPECT_EQ(text.elements[0].max, 8388608.0);
}

TEST_F(CAudioParamDefTest, InformationRecordHasTheDocumentedLayoutAndLoadsBack) {
  const CAudioParamInfo& info =
      definition("mode", with(floatParamAttrs(), {{CAudioParamDef::kAttrStateNames, "A|a"},
                                                  {CAudioParamDef::kAttrSwitchValues, "2"},
                                                  {CAudioParamDef::kAttrSwitchNames, "Two"},
                                                  {CAudioParamDef::kAttrDefValues, "3"}}))
          .info();
  CWriteSeqBuffer out;
  ASSERT_FALSE(info.save(out));
  // The record holds, in order: the version; the global, storable and persistent flags; three
  // strings; element size and data type; two more words; the element's converter name, min and
  // max; the state count with long and short names; the switch count with values and names. Last
  // come the defaults as a storage record of version, element size, type, group count, element
  // count and values.
  const std::vector<std::uint8_t> expected = RecordBytes()
                                                 .u32(1)  // version
                                                 .u32(1)  // global (storable forces it)
                                                 .u32(1)  // storable
                                                 .u32(0)  // persistent
                                                 .str("Gain")
                                                 .str("mode")
                                                 .str("")
                                                 .u32(1)  // element size
                                                 .u32(0)  // float
                                                 .u32(0)
                                                 .u32(0)
                                                 .str("shared::cvt.lin")
                                                 .f64(0.0)
                                                 .f64(10.0)
                                                 .u32(1)
                                                 .str("A")
                                                 .str("a")
                                                 .u32(1)
                                                 .f64(2.0)
                                                 .str("Two")
                                                 .u32(1)  // default storage record
                                                 .u32(1)
                                                 .u32(0)
                                                 .u32(1)
                                                 .u32(1)
                                                 .f64(3.0)
                                                 .bytes;
  EXPECT_EQ(bytesOf(out), expected);

  // Loading takes the shared root to look the converter up by name, and saving the loaded info
  // must give back the same bytes.
  CAudioParamInfo loaded;
  CMemoryReaderStatic reader(expected.data(), expected.size());
  ASSERT_FALSE(loaded.load(reader, *shared));
  EXPECT_NE(loaded.elements[0].converter, nullptr);
  EXPECT_EQ(loaded.defaults.defaultElementCount(), 1);
  CWriteSeqBuffer again;
  ASSERT_FALSE(loaded.save(again));
  EXPECT_EQ(bytesOf(again), expected);

  // Byte 0 is the low byte of the version word, so setting it to 2 reads as version 2, which load
  // refuses. The name loaded before stays as it was.
  std::vector<std::uint8_t> newer = expected;
  newer[0] = 2;
  CMemoryReaderStatic refused(newer.data(), newer.size());
  CErrorPtr error = loaded.load(refused, *shared);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message(),
            "@qlnstr_CAudioParamInfo_load_VersionError Unsupported data set version 2.");
  EXPECT_EQ(loaded.name, "mode");
}

TEST_F(CAudioParamDefTest, AllocationNeedsANameAndAnIndexInsideTheTable) {
  CDataNode node(CAudioParamAllocDef::kTag, "alloc");
  node.attr(CAudioParamAllocDef::kAttrParamName, "gain")
      .attr(CAudioParamAllocDef::kAttrIndex, "2")
      .attr(CAudioParamAllocDef::kAttrUseAllGroups, "true")
      .attr(CAudioParamAllocDef::kAttrUseAllElements, "false")
      .attr(CAudioParamAllocDef::kAttrIsSmoothUpdate, "true");
  // The node is built under the fixture's instance object and cast to the allocation type, and
  // initialize reads the name, the index and the three flags.
  auto& alloc = dynamic_cast<CAudioParamAllocDef&>(build(*instance, node));
  ASSERT_FALSE(alloc.initialize());
  EXPECT_EQ(alloc.paramName(), "gain");
  EXPECT_TRUE(alloc.usesAllGroups());
  EXPECT_FALSE(alloc.usesAllElements());
  EXPECT_TRUE(alloc.isSmoothUpdate());
  // checkIndex takes the table size: index 2 fits a table of 3 but lies outside a table of 2. The
  // outside case gives the message naming the parameter and its index.
  EXPECT_FALSE(alloc.checkIndex(3));
  CErrorPtr outside = alloc.checkIndex(2);
  ASSERT_TRUE(outside);
  EXPECT_EQ(outside->message(),
            "@qlnstr_CAudioParamAllocDef_init_InvalidIndex Invalid parameter's 'gain' index '2' "
            "specified.");

  // An empty parameter name makes initialize fail with its own message.
  CDataNode unnamed(CAudioParamAllocDef::kTag, "unnamed");
  unnamed.attr(CAudioParamAllocDef::kAttrParamName, "");
  CErrorPtr error = build(*instance, unnamed).initialize();
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message(),
            "@qlnstr_CAudioParamAllocDef_init_InvalidParamName Invalid parameter name specified.");
}

}  // namespace
}  // namespace qln::test
