/*
 * Tests parameter value storage: the float, string and raw save records and their reload, and that
 * a refused record leaves the storage as it was. It also tests how writes release replaced data
 * items and fill gaps from default elements, and how definitions parse default value texts into
 * groups and elements. The helpers build a storage with a fixed element size and data type, write
 * values through a change record, and save or load through a memory buffer.
 */
#include <gtest/gtest.h>

#include "Audio/CAudioParamChange.h"
#include "Audio/CAudioParamInfo.h"
#include "Audio/CAudioParamStorage.h"
#include "Core/CMemoryReaderStatic.h"
#include "Core/CWriteSeqBuffer.h"
#include "support/ParamFixture.h"

namespace qln::test {
namespace {

CAudioParamStorage makeStorage(std::int32_t elementSize, CAudioParamDataType type) {
  CAudioParamStorage storage;
  storage.setLayout(elementSize, type, false, false);
  return storage;
}

// Builds a change that starts at element first of group and covers values.size() divided by the
// element size, so four values with size 2 write two elements. data is the table that the value
// indices point into for string and raw types.
void write(CAudioParamStorage& storage, std::int32_t group, std::int32_t first,
           const std::vector<double>& values, const CAudioParamData* data = nullptr) {
  CAudioParamChange change;
  change.group = group;
  change.firstElement = first;
  change.elementSize = storage.elementSize();
  change.elementCount = static_cast<std::int32_t>(values.size()) / storage.elementSize();
  change.dataType = storage.dataType();
  change.values = values.data();
  change.data = data;
  storage.write(change);
}

// Saves one group, or every group when group is -1, and returns the bytes.
std::vector<std::uint8_t> saved(const CAudioParamStorage& storage, std::int32_t group = -1) {
  CWriteSeqBuffer out;
  EXPECT_FALSE(storage.save(out, group));
  std::vector<std::uint8_t> bytes;
  out.copyTo(bytes);
  return bytes;
}

CErrorPtr loadInto(CAudioParamStorage& storage, const std::vector<std::uint8_t>& bytes) {
  CMemoryReaderStatic reader(bytes.data(), bytes.size());
  return storage.load(reader);
}

TEST(CAudioParamStorageRecord, FloatRecordHasTheDocumentedBytesAndLoadsBack) {
  CAudioParamStorage storage = makeStorage(2, CAudioParamDataType::kFloat);
  write(storage, 0, 0, {1.0, 2.0, 3.0, 4.0});
  write(storage, 2, 0, {0.5, -0.5});  // group 1 stays empty
  // The record is the version, element size, data type and group count, then each group's element
  // count and values. Group 1 writes only a count of 0.
  const std::vector<std::uint8_t> expected = RecordBytes()
                                                 .u32(1)  // version
                                                 .u32(2)  // element size
                                                 .u32(0)  // float
                                                 .u32(3)  // groups
                                                 .u32(2)
                                                 .f64(1.0)
                                                 .f64(2.0)
                                                 .f64(3.0)
                                                 .f64(4.0)
                                                 .u32(0)
                                                 .u32(1)
                                                 .f64(0.5)
                                                 .f64(-0.5)
                                                 .bytes;
  EXPECT_EQ(saved(storage), expected);
  // Saving group 2 alone gives a group count of 1 and just that group.
  EXPECT_EQ(saved(storage, 2),
            RecordBytes().u32(1).u32(2).u32(0).u32(1).u32(1).f64(0.5).f64(-0.5).bytes);

  CAudioParamStorage loaded = makeStorage(2, CAudioParamDataType::kFloat);
  ASSERT_FALSE(loadInto(loaded, expected));
  EXPECT_EQ(loaded.groupCount(), 3);
  EXPECT_EQ(loaded.elementCount(1), 0);
  // value takes group, element and component: element 1 of group 0 is (3, 4), so component 1 is 4.
  EXPECT_EQ(loaded.value(0, 1, 1), 4.0);
  EXPECT_EQ(saved(loaded), expected);
}

TEST(CAudioParamStorageRecord, StringRecordSavesOnlyUsedItemsAndMapsIndicesOnLoad) {
  CAudioParamStorage storage = makeStorage(1, CAudioParamDataType::kString);
  CAudioParamData table;
  // Each add returns the item's index as a double, the form in which values are written.
  const double unused = table.addString("unused");
  const double empty = table.addString("");
  const double word = table.addString("Dense Lows");
  (void)unused;
  write(storage, 0, 0, {word, empty, word}, &table);
  // The storage's own table numbers its items from 0 in the order they came.
  const std::vector<std::uint8_t> expected = RecordBytes()
                                                 .u32(1)
                                                 .u32(1)
                                                 .u32(1)  // string
                                                 .u32(1)  // groups
                                                 .u32(2)  // items
                                                 .u32(0)
                                                 .u32(1)
                                                 .str("Dense Lows")
                                                 .u32(1)
                                                 .u32(1)
                                                 .str("")
                                                 .u32(3)
                                                 .u32(0)
                                                 .u32(1)
                                                 .u32(0)
                                                 .bytes;
  // Only items the elements use are saved, each as its index, type 1 and string, and then the
  // group lists each element's item index. "unused" is left out, and "Dense Lows" is stored once
  // for two elements.
  EXPECT_EQ(saved(storage), expected);

  // A hand-made record with sparse indices and the stored " " for "".
  CAudioParamStorage loaded = makeStorage(1, CAudioParamDataType::kString);
  const std::vector<std::uint8_t> sparse = RecordBytes()
                                               .u32(1)
                                               .u32(1)
                                               .u32(1)
                                               .u32(1)
                                               .u32(2)
                                               .u32(7)
                                               .u32(1)
                                               .str(" ")
                                               .u32(40)
                                               .u32(1)
                                               .str("Solidify")
                                               .u32(2)
                                               .u32(40)
                                               .u32(7)
                                               .bytes;
  // Loading maps the record's indices 7 and 40 onto the storage's own table. Element 0, saved as
  // 40, reads "Solidify", and element 1, saved as 7, reads "" from the stored " ".
  ASSERT_FALSE(loadInto(loaded, sparse));
  ASSERT_EQ(loaded.elementCount(0), 2);
  const CAudioParamData& data = loaded.data();
  EXPECT_EQ(*data.stringAt(CAudioParamData::toIndex(loaded.value(0, 0, 0))), "Solidify");
  EXPECT_EQ(*data.stringAt(CAudioParamData::toIndex(loaded.value(0, 1, 0))), "");
  // Reloading releases what the storage held before.
  ASSERT_FALSE(loadInto(loaded, expected));
  // Two items remain after loading expected, not the four that both loads would add up to.
  EXPECT_EQ(loaded.data().itemCount(), 2u);
}

TEST(CAudioParamStorageRecord, RawItemsRoundTrip) {
  CAudioParamStorage storage = makeStorage(1, CAudioParamDataType::kRaw);
  CAudioParamData table;
  const double block = table.addRaw({0x00, 0xff, 0x20});
  write(storage, 0, 0, {block}, &table);
  const std::vector<std::uint8_t> bytes = saved(storage);
  RecordBytes expected;
  expected.u32(1).u32(1).u32(2).u32(1);  // version, size, raw, groups
  expected.u32(1).u32(0).u32(2).u32(3);  // one item: index 0, raw, 3 bytes
  expected.bytes.insert(expected.bytes.end(), {0x00, 0xff, 0x20});
  expected.u32(1).u32(0);  // group 0: one element, item 0
  EXPECT_EQ(bytes, expected.bytes);
  CAudioParamStorage loaded = makeStorage(1, CAudioParamDataType::kRaw);
  ASSERT_FALSE(loadInto(loaded, bytes));
  EXPECT_EQ(saved(loaded), bytes);
}

// One malformed record: the name the trace shows, its bytes, and the expected message, or null
// when only the failure is checked.
struct RefusedRecord {
  const char* what;
  std::vector<std::uint8_t> bytes;
  const char* message;
};

TEST(CAudioParamStorageRecord, RefusedRecordsLeaveTheStorageUnchanged) {
  // Each record departs from a valid one-group string record at one field. The cases are version
  // 2, element size 2, data type 0, item type 3, an element pointing to index 5 in an empty table,
  // and an item whose string is cut off after the word 9.
  const RefusedRecord cases[] = {
      {"version", RecordBytes().u32(2).u32(1).u32(1).u32(0).bytes,
       "@qlnstr_CAudioParamStorage_load_VersionError Unsupported data set version 2."},
      {"element size", RecordBytes().u32(1).u32(2).u32(1).u32(0).bytes,
       "@qlnstr_CAudioParamStorage_load_FormatError Unsupported storage format (esize=2, "
       "dtype=1; should be: esize=1, dtype=1)."},
      {"data type", RecordBytes().u32(1).u32(1).u32(0).u32(0).bytes,
       "@qlnstr_CAudioParamStorage_load_FormatError Unsupported storage format (esize=1, "
       "dtype=0; should be: esize=1, dtype=1)."},
      {"item type", RecordBytes().u32(1).u32(1).u32(1).u32(1).u32(1).u32(0).u32(3).bytes,
       "@qlnstr_CAudioParamData_load_TypeError Unknown data type 3 encountered"},
      {"index", RecordBytes().u32(1).u32(1).u32(1).u32(1).u32(0).u32(1).u32(5).bytes,
       "@qlnstr_CAudioParamStorage_load_IndexError Data item index 5 is not in the record's data "
       "table."},
      {"truncated", RecordBytes().u32(1).u32(1).u32(1).u32(1).u32(1).u32(0).u32(1).u32(9).bytes,
       nullptr},
  };
  for (const RefusedRecord& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case starts from a storage holding one element that points at "kept".
    CAudioParamStorage storage = makeStorage(1, CAudioParamDataType::kString);
    CAudioParamData table;
    const double index = table.addString("kept");
    write(storage, 0, 0, {index}, &table);
    const std::vector<std::uint8_t> before = saved(storage);
    CErrorPtr error = loadInto(storage, c.bytes);
    ASSERT_TRUE(error);
    if (c.message) {
      EXPECT_EQ(error->message(), c.message);
    }
    // The unchanged bytes and the single item show that the failed load changed nothing.
    EXPECT_EQ(saved(storage), before);
    EXPECT_EQ(storage.data().itemCount(), 1u);
  }
}

TEST(CAudioParamStorageWrite, ReplacedItemsAreReleasedAndGapsTakeDefaults) {
  CAudioParamStorage storage = makeStorage(1, CAudioParamDataType::kString);
  CAudioParamData table;
  const double a = table.addString("a");
  const double b = table.addString("b");
  write(storage, 0, 0, {a}, &table);
  storage.rebuildDefaultElements();  // default element 0 is "a"
  // Overwriting element 0 with b drops its reference to a, while a is still held by the default
  // element.
  write(storage, 0, 0, {b}, &table);
  write(storage, 0, 2, {b}, &table);  // element 1 comes from the defaults
  const CAudioParamData& data = storage.data();
  EXPECT_EQ(*data.stringAt(CAudioParamData::toIndex(storage.value(0, 1, 0))), "a");
  // "a": the default element and element 1; "b": elements 0 and 2.
  EXPECT_EQ(data.referencesOf(CAudioParamData::toIndex(storage.value(0, 1, 0))), 2);
  EXPECT_EQ(data.referencesOf(CAudioParamData::toIndex(storage.value(0, 0, 0))), 2);
  // Dropping all groups releases b from both elements, leaving only a, held by the defaults.
  storage.setGroupCount(0);
  EXPECT_EQ(data.itemCount(), 1u);
}

class CAudioParamDefValues : public ParamFixture {};

TEST_F(CAudioParamDefValues, GroupsElementsAndValuesFollowTheSeparators) {
  // A space separates components, a comma separates elements and a semicolon separates groups.
  // Group 0 gets (1, 2) and (3, 4), and group 1 gets (5, 6).
  const CAudioParamDef& def = definition(
      "pair", with(floatParamAttrs(), {{CAudioParamDef::kAttrElementSize, "2"},
                                       {CAudioParamDef::kAttrDefValues, "1 2, 3 4; 5 6"}}));
  const CAudioParamStorage& defaults = def.info().defaults;
  ASSERT_EQ(defaults.groupCount(), 2);
  ASSERT_EQ(defaults.elementCount(0), 2);
  ASSERT_EQ(defaults.elementCount(1), 1);
  EXPECT_EQ(defaults.value(0, 1, 0), 3.0);
  EXPECT_EQ(defaults.value(0, 1, 1), 4.0);
  EXPECT_EQ(defaults.value(1, 0, 1), 6.0);
  // The default element array is group 0.
  EXPECT_EQ(defaults.defaultElementCount(), 2);
  // Group 1 has one element, so element 1 reads default element 1, which is 3. Element 6 lies past
  // both default elements and reads 1.0, the first component of default element 0.
  EXPECT_EQ(defaults.value(1, 1, 0), 3.0);
  EXPECT_EQ(defaults.value(1, 6, 0), 1.0);
}

TEST_F(CAudioParamDefValues, StringDefaultKeepsItsSpaces) {
  const CAudioParamDef& def = definition(
      "name", with(stringParamAttrs(), {{CAudioParamDef::kAttrDefValues, "Dense Lows,x y"}}));
  const CAudioParamStorage& defaults = def.info().defaults;
  // Commas split the elements, but spaces inside a string value are kept.
  ASSERT_EQ(defaults.elementCount(0), 2);
  EXPECT_EQ(*defaults.data().stringAt(CAudioParamData::toIndex(defaults.value(0, 0, 0))),
            "Dense Lows");
  EXPECT_EQ(*defaults.data().stringAt(CAudioParamData::toIndex(defaults.value(0, 1, 0))), "x y");
}

struct DefValuesError {
  const char* elementSize;
  const char* text;
  const char* message;
};

TEST_F(CAudioParamDefValues, MalformedTextsFailWithTheirMessage) {
  // The position is the character offset where an element ended short. In "1, 3 4" the comma at
  // offset 1 ends a one-value element, and in "1 2; 3" the text ends at offset 6 after one value.
  // A third value with no separator, or a non-number, gives the plain parsing error.
  const DefValuesError cases[] = {
      {"2", "1, 3 4",
       "@qlnstr_CAudioParamStorage_parseDefValues_NoElements Not enough default elements at pos "
       "1."},
      {"2", "1 2; 3",
       "@qlnstr_CAudioParamStorage_parseDefValues_NoElements Not enough default elements at pos "
       "6."},
      {"2", "1 2 3",
       "@qlnstr_CAudioParamStorage_parseDefValues_Error Default values parsing error."},
      {"1", "1, x",
       "@qlnstr_CAudioParamStorage_parseDefValues_Error Default values parsing error."},
  };
  int n = 0;
  for (const DefValuesError& c : cases) {
    SCOPED_TRACE(c.text);
    CErrorPtr error =
        define("bad" + std::to_string(n++),
               with(floatParamAttrs(), {{CAudioParamDef::kAttrElementSize, c.elementSize},
                                        {CAudioParamDef::kAttrDefValues, c.text}}));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message(), c.message);
  }
}

}  // namespace
}  // namespace qln::test
