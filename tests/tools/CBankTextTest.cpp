#include "CBankText.h"

#include <gtest/gtest.h>

#include "Audio/CAudioParamInfo.h"
#include "Audio/CAudioParamStorage.h"
#include "Core/CMemoryReaderStatic.h"

namespace qln {
namespace {

// Little-endian bytes of a u32 and of a stream string.
void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void putString(std::vector<std::uint8_t>& out, std::string_view s) {
  put32(out, static_cast<std::uint32_t>(s.size()));
  out.insert(out.end(), s.begin(), s.end());
}

TEST(CBankTextTest, PresetEntriesAreWrittenInKeyOrderAsStorageRecords) {
  const char* text = R"(<bank name="B" definitions="audio.x.">
      <preset name="ID:P"><string key="name">Hi</string><float key="b">0.5</float></preset>
    </bank>)";
  std::vector<std::uint8_t> record;
  ASSERT_FALSE(CBankText::compileBank(text, "test", record));

  std::vector<std::uint8_t> floatEntry;
  putString(floatEntry, "audio.x.b");
  for (std::uint32_t w : {1u, 1u, 0u, 1u, 1u}) put32(floatEntry, w);
  const std::uint8_t half[8] = {0, 0, 0, 0, 0, 0, 0xE0, 0x3F};  // 0.5
  floatEntry.insert(floatEntry.end(), half, half + 8);
  std::vector<std::uint8_t> stringEntry;
  putString(stringEntry, "audio.x.name");
  for (std::uint32_t w : {1u, 1u, 1u, 1u, 1u, 0u, 1u}) put32(stringEntry, w);
  putString(stringEntry, "Hi");
  for (std::uint32_t w : {1u, 0u}) put32(stringEntry, w);

  std::vector<std::uint8_t> expected;
  putString(expected, "B");
  put32(expected, 1);
  putString(expected, "ID:P");
  put32(expected, 2);
  putString(expected, "b");  // "b" sorts before "name"
  put32(expected, static_cast<std::uint32_t>(floatEntry.size()));
  expected.insert(expected.end(), floatEntry.begin(), floatEntry.end());
  putString(expected, "name");
  put32(expected, static_cast<std::uint32_t>(stringEntry.size()));
  expected.insert(expected.end(), stringEntry.begin(), stringEntry.end());
  EXPECT_EQ(record, expected);

  // The parameter storage reads the string entry's record back.
  const std::size_t recordAt = 4 + std::string_view("audio.x.name").size();
  CMemoryReaderStatic reader(stringEntry.data() + recordAt, stringEntry.size() - recordAt);
  CAudioParamStorage storage;
  storage.setLayout(1, CAudioParamDataType::kString, true, true);
  ASSERT_FALSE(storage.load(reader));
  ASSERT_NE(storage.data().stringAt(static_cast<std::int32_t>(storage.value(0, 0, 0))), nullptr);
  EXPECT_EQ(*storage.data().stringAt(static_cast<std::int32_t>(storage.value(0, 0, 0))), "Hi");
}

TEST(CBankTextTest, ListStartsWithTheVersionAndBadTextIsRefused) {
  std::vector<std::uint8_t> record;
  ASSERT_FALSE(CBankText::compileList(R"(<bank name=""/>)", "test", record));
  EXPECT_EQ(record, (std::vector<std::uint8_t>{1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));

  struct Case {
    const char* text;
    const char* identifier;
  };
  const Case cases[] = {
      {"<bank>", "@qlnstr_CBankText_compile_Syntax"},
      {"<presets/>", "@qlnstr_CBankText_compile_Root"},
      {"<bank><preset><float key='a'>1x</float></preset></bank>",
       "@qlnstr_CBankText_compile_Number"},
      {"<bank><preset><float>1</float></preset></bank>", "@qlnstr_CBankText_compile_Key"},
      {"<bank><preset><int key='a'>1</int></preset></bank>", "@qlnstr_CBankText_compile_Element"},
  };
  for (const Case& c : cases) {
    CErrorPtr error = CBankText::compileBank(c.text, "test", record);
    ASSERT_TRUE(error) << c.text;
    EXPECT_EQ(error->identifier(), c.identifier) << c.text;
  }
}

}  // namespace
}  // namespace qln
