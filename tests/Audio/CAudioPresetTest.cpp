/*
 * Tests the binary forms of CAudioPreset and CAudioPresetBank. Expected bytes are built by hand
 * with little-endian helpers: a 32-bit length before each string, and for each entry its key,
 * record length and record. Records must be written byte for byte, read back equal, and survive
 * the compressed block and list forms. Malformed or foreign input must be refused with a specific
 * error while the target keeps its old contents. Other tests cover how preset names split into
 * prefix and display name, and parameter entries that wrap a definition path around a
 * CAudioParamStorage record.
 */
#include "Audio/CAudioPreset.h"

#include <gtest/gtest.h>

#include "Audio/CAudioParamChange.h"
#include "Audio/CAudioParamInfo.h"
#include "Audio/CAudioParamStorage.h"
#include "Audio/CAudioPresetBank.h"
#include "Core/CInputStream.h"
#include "Core/CMemoryReaderStatic.h"
#include "Core/COutputStream.h"
#include "Core/CWriteSeqBuffer.h"

namespace qln::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

void put32(Bytes& out, std::uint32_t v) {
  // Writes the low byte first: 2 becomes 02 00 00 00.
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
// A string is its byte count as a 32-bit word followed by the raw bytes, with no terminator.
void putString(Bytes& out, std::string_view s) {
  put32(out, static_cast<std::uint32_t>(s.size()));
  out.insert(out.end(), s.begin(), s.end());
}
void putEntry(Bytes& out, std::string_view key, const Bytes& record) {
  putString(out, key);
  put32(out, static_cast<std::uint32_t>(record.size()));
  out.insert(out.end(), record.begin(), record.end());
}

// Captures what value.write produces. A null error pointer means the write succeeded.
template <class T>
Bytes written(const T& value) {
  CWriteSeqBuffer out;
  EXPECT_FALSE(value.write(out));
  Bytes bytes;
  out.copyTo(bytes);
  return bytes;
}

// Writes `value` with `write` and reads the bytes into `target` with `read`.
template <class T>
CErrorPtr readBack(const T& value, CErrorPtr (T::*write)(COutputStream&) const, T& target,
                   CErrorPtr (T::*read)(CInputStream&)) {
  CWriteSeqBuffer out;
  EXPECT_FALSE((value.*write)(out));
  Bytes bytes;
  out.copyTo(bytes);
  CMemoryReaderStatic reader(bytes.data(), bytes.size());
  return (target.*read)(reader);
}

template <class T>
CErrorPtr readInto(T& target, const Bytes& bytes) {
  CMemoryReaderStatic reader(bytes.data(), bytes.size());
  return target.read(reader);
}

// "P:x" with entries "b" = {7} and "a\xC3\xA9" (non-ASCII, sorts after "b"
// only by its bytes) = {1, 2}, inserted out of order.
CAudioPreset smallPreset() {
  // Entries are inserted in the opposite order to the written one, so the byte layout checks that
  // the writer sorts keys.
  CAudioPreset preset("P:x");
  preset.setEntry("b", {7});
  preset.setEntry("\xC3\xA9", {1, 2});
  return preset;
}

Bytes smallPresetBytes() {
  Bytes bytes;
  putString(bytes, "P:x");
  put32(bytes, 2);
  // 'b' (0x62) is below the first byte of the other key (0xC3), so it is written first.
  putEntry(bytes, "b", {7});
  putEntry(bytes, "\xC3\xA9", {1, 2});
  return bytes;
}

TEST(CAudioPresetTest, RecordsAreWrittenBitExactWithKeysInByteOrder) {
  EXPECT_EQ(written(smallPreset()), smallPresetBytes());

  CAudioPresetBank bank("Bank");
  bank.addPreset(smallPreset());
  bank.addPreset(CAudioPreset("Q:"));
  Bytes expected;
  // A bank is its name, its preset count, and then each preset record in turn. "Q:" contributes
  // its name and an entry count of 0.
  putString(expected, "Bank");
  put32(expected, 2);
  const Bytes first = smallPresetBytes();
  expected.insert(expected.end(), first.begin(), first.end());
  putString(expected, "Q:");
  put32(expected, 0);
  EXPECT_EQ(written(bank), expected);

  CWriteSeqBuffer list;
  ASSERT_FALSE(bank.writeList(list));
  Bytes listBytes;
  list.copyTo(listBytes);
  Bytes expectedList;
  // The list form puts the list version, 1, before the bank record.
  put32(expectedList, 1);
  expectedList.insert(expectedList.end(), expected.begin(), expected.end());
  EXPECT_EQ(listBytes, expectedList);
}

TEST(CAudioPresetTest, RecordsReadBackEqual) {
  CAudioPreset preset;
  ASSERT_FALSE(readInto(preset, smallPresetBytes()));
  EXPECT_EQ(preset, smallPreset());

  CAudioPresetBank bank("B");
  bank.addPreset(smallPreset());
  bank.addPreset(CAudioPreset("Q:2"));
  CAudioPresetBank read;
  ASSERT_FALSE(readInto(read, written(bank)));
  EXPECT_EQ(read, bank);

  // Each block form round-trips; a block of another ID is refused. (A zlib
  // block reads ahead in its stream, so each block gets a stream of its own.)
  CAudioPreset presetBack;
  CAudioPresetBank bankBack, listBack;
  ASSERT_FALSE(readBack(preset, &CAudioPreset::writeBlock, presetBack, &CAudioPreset::readBlock));
  ASSERT_FALSE(
      readBack(bank, &CAudioPresetBank::writeBlock, bankBack, &CAudioPresetBank::readBlock));
  ASSERT_FALSE(readBack(bank, &CAudioPresetBank::writeListBlock, listBack,
                        &CAudioPresetBank::readListBlock));
  EXPECT_EQ(presetBack, preset);
  EXPECT_EQ(bankBack, bank);
  EXPECT_EQ(listBack, bank);
  // A list block read as a bank block is rejected by the decompressor with InvalidData, and
  // bankBack keeps the bank it read earlier.
  CErrorPtr error = readBack(CAudioPresetBank("Other"), &CAudioPresetBank::writeListBlock, bankBack,
                             &CAudioPresetBank::readBlock);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->identifier(), "@qlnstr_CInputStream_readCompressedData_InvalidData");
  EXPECT_EQ(bankBack, bank);
}

TEST(CAudioPresetTest, NamesSplitAtTheFirstColon) {
  struct Case {
    const char* name;
    const char* prefix;
    const char* display;
  };
  // Only the first colon splits. Without a colon the prefix is empty and the whole name is
  // displayed. A leading colon gives an empty prefix.
  const Case cases[] = {
      {"222l:Dense Lows", "222l", "Dense Lows"},
      {"QLKR:a:b", "QLKR", "a:b"},
      {"Plain", "", "Plain"},
      {":x", "", "x"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    const CAudioPreset preset(c.name);
    EXPECT_EQ(preset.prefix(), c.prefix) << c.name;
    EXPECT_EQ(preset.displayName(), c.display) << c.name;
  }
}

// Every malformed record is refused with its own error and the target keeps
// what it held.
TEST(CAudioPresetTest, MalformedRecordsAreRefusedAndChangeNothing) {
  const Bytes good = smallPresetBytes();
  // In smallPresetBytes, bytes 0–3 are the name length, 4–6 "P:x", 7–10 the entry count, and 11–14
  // the first key's length. So cuts at 5, 7 and 13 end inside the name, just before the count, and
  // inside a key's length word.
  const auto truncated = [&](std::size_t n) { return Bytes(good.begin(), good.begin() + n); };
  const auto withEntries = [](std::initializer_list<std::pair<const char*, Bytes>> entries,
                              std::uint32_t count) {
    Bytes b;
    putString(b, "P:y");
    put32(b, count);
    for (const auto& [key, record] : entries) putEntry(b, key, record);
    return b;
  };
  Bytes overrun;
  putString(overrun, "P:z");
  put32(overrun, 1);
  putString(overrun, "k");
  // A record length far beyond the single byte that follows must give EntryOverrun.
  put32(overrun, 0xFFFFFFF0u);
  overrun.push_back(1);

  struct Case {
    const char* what;
    Bytes bytes;
    const char* identifier;
  };
  const std::string readBeyond = "@qlnstr_CMemoryReaderStatic_read_ReadBeyondEnd";
  const Case cases[] = {
      {"empty", {}, readBeyond.c_str()},
      {"cut in the name", truncated(5), readBeyond.c_str()},
      {"cut before the count", truncated(7), readBeyond.c_str()},
      {"cut in a key", truncated(13), readBeyond.c_str()},
      {"cut in a record", truncated(good.size() - 1), "@qlnstr_CAudioPreset_read_EntryOverrun"},
      {"length overruns", overrun, "@qlnstr_CAudioPreset_read_EntryOverrun"},
      {"more entries than held", withEntries({{"a", {1}}}, 2), readBeyond.c_str()},
      {"duplicate key", withEntries({{"a", {1}}, {"a", {2}}}, 2),
       "@qlnstr_CAudioPreset_read_DuplicateKey"},
      {"keys out of order", withEntries({{"b", {1}}, {"a", {2}}}, 2),
       "@qlnstr_CAudioPreset_read_KeyOrder"},
  };
  for (const Case& c : cases) {
    CAudioPreset preset = smallPreset();
    CErrorPtr error = readInto(preset, c.bytes);
    ASSERT_TRUE(error) << c.what;
    EXPECT_EQ(error->identifier(), c.identifier) << c.what;
    EXPECT_EQ(preset, smallPreset()) << c.what;

    // The same damage inside a bank's second preset leaves the bank alone.
    CAudioPresetBank bank("Held");
    bank.addPreset(smallPreset());
    Bytes bankBytes;
    putString(bankBytes, "New");
    put32(bankBytes, 2);
    bankBytes.insert(bankBytes.end(), good.begin(), good.end());
    // The bank declares two presets: a good one and then the damaged bytes. The error comes from
    // the second, after the first has already been parsed.
    bankBytes.insert(bankBytes.end(), c.bytes.begin(), c.bytes.end());
    const CAudioPresetBank held = bank;
    error = readInto(bank, bankBytes);
    ASSERT_TRUE(error) << c.what;
    EXPECT_EQ(error->identifier(), c.identifier) << c.what;
    EXPECT_EQ(bank, held) << c.what;
  }
}

TEST(CAudioPresetTest, ListsAndBlocksRefuseWrongVersionsAndTrailingData) {
  CAudioPresetBank held("Held");
  held.addPreset(smallPreset());

  // A list whose version word is 2 is refused before its bank is read.
  Bytes list;
  put32(list, 2);
  putString(list, "");
  put32(list, 0);
  CAudioPresetBank bank = held;
  CMemoryReaderStatic listReader(list.data(), list.size());
  CErrorPtr error = bank.readList(listReader);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message(),
            "@qlnstr_CAudioPresetBank_readList_VersionError Unsupported preset list version 2.");
  EXPECT_EQ(bank, held);

  // Appends one zero byte after the record before compressing, so the block holds exactly one byte
  // past the record.
  const auto block = [](Bytes record, std::uint32_t id) {
    record.push_back(0);
    CWriteSeqBuffer out;
    EXPECT_FALSE(out.writeCompressedData(record, id));
    Bytes bytes;
    out.copyTo(bytes);
    return bytes;
  };
  // The empty bank "X" parses, but its one trailing byte makes readBlock fail with a count of 1,
  // and the bank is left unchanged.
  const Bytes bankBlock = block(written(CAudioPresetBank("X")), CAudioPresetBank::kBlockId);
  CMemoryReaderStatic reader(bankBlock.data(), bankBlock.size());
  error = bank.readBlock(reader);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message(),
            "@qlnstr_CAudioPresetBank_readBlock_Trailing 1 bytes follow the record in the block.");
  EXPECT_EQ(bank, held);
  const Bytes presetBlock = block(smallPresetBytes(), CAudioPreset::kBlockId);
  CMemoryReaderStatic presetReader(presetBlock.data(), presetBlock.size());
  CAudioPreset preset("Kept");
  error = preset.readBlock(presetReader);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->identifier(), "@qlnstr_CAudioPreset_readBlock_Trailing");
  EXPECT_EQ(preset, CAudioPreset("Kept"));
}

// A parameter entry is the definition path then the storage record; reading
// it back needs a storage of the definition's layout.
TEST(CAudioPresetTest, ParameterEntriesCarryPathAndStorageRecord) {
  CAudioParamStorage storage;
  // Element size 1 and float data, the same layout that back uses below.
  storage.setLayout(1, CAudioParamDataType::kFloat, false, false);
  const double values[] = {0.25, 4.0};
  CAudioParamChange change;
  change.elementCount = 2;
  change.values = values;
  // Two float elements, 0.25 and 4.0, written into the storage's group.
  storage.write(change);

  CAudioPreset preset("P:e");
  ASSERT_FALSE(preset.setParamEntry("g", "audio.m.g", storage, 0));
  Bytes expected;
  putString(expected, "audio.m.g");
  // After the path come a leading 1, element size 1, data type 0, one group and its two elements.
  // Then come the IEEE-754 doubles 0.25 and 4.0, low byte first.
  for (std::uint32_t w : {1u, 1u, 0u, 1u, 2u}) put32(expected, w);
  const std::uint8_t quarter[8] = {0, 0, 0, 0, 0, 0, 0xD0, 0x3F};
  const std::uint8_t four[8] = {0, 0, 0, 0, 0, 0, 0x10, 0x40};
  expected.insert(expected.end(), quarter, quarter + 8);
  expected.insert(expected.end(), four, four + 8);
  ASSERT_NE(preset.entry("g"), nullptr);
  EXPECT_EQ(*preset.entry("g"), expected);
  EXPECT_EQ(preset.entry("h"), nullptr);

  std::string path;
  CAudioParamStorage back;
  back.setLayout(1, CAudioParamDataType::kFloat, false, false);
  // readEntry splits the path from the storage record and loads the record into back, whose layout
  // must match.
  ASSERT_FALSE(CAudioPreset::readEntry(expected, path, back));
  EXPECT_EQ(path, "audio.m.g");
  EXPECT_EQ(back.elementCount(0), 2);
  EXPECT_EQ(back.value(0, 1, 0), 4.0);

  // A storage of another layout, or bytes after the storage record, are
  // refused and leave path and storage as they were.
  CAudioParamStorage strings;
  // A string layout cannot take a float record, so the storage load fails with FormatError and the
  // path is not written.
  strings.setLayout(1, CAudioParamDataType::kString, true, true);
  std::string kept = "kept";
  CErrorPtr error = CAudioPreset::readEntry(expected, kept, strings);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->identifier(), "@qlnstr_CAudioParamStorage_load_FormatError");
  EXPECT_EQ(kept, "kept");
  Bytes trailing = expected;
  // One extra byte after the storage record makes readEntry fail and report the count, and kept
  // stays unchanged.
  trailing.push_back(9);
  error = CAudioPreset::readEntry(trailing, kept, back);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message(),
            "@qlnstr_CAudioPreset_readEntry_Trailing Parameter record of 'audio.m.g' has 1 bytes "
            "after its storage record.");
  EXPECT_EQ(kept, "kept");
  // readEntryPath reads only the path, so it succeeds without any storage.
  ASSERT_FALSE(CAudioPreset::readEntryPath(expected, kept));
  EXPECT_EQ(kept, "audio.m.g");
}

}  // namespace
}  // namespace qln::test
