#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Core/CFileReader.h"
#include "Core/CInputStream.h"
#include "Core/CMemoryReaderStatic.h"
#include "Core/CPosStream.h"

namespace qln {

// Opens a resource by name: a name held by the active resource map is served
// in place from the embedded bytes, whether or not a file of that name exists;
// any other name is opened as a file path. Reads then go to whichever source
// was opened. One thread at a time.
class CResourceReader : public CInputStream, public CPosStream {
 public:
  static constexpr const char* kMsgTooLarge =
      "@qlnstr_CResourceReader_readAll_TooLarge Resource '%1' of %2 bytes is too large to be "
      "read into memory.";

  // readAll() keeps to the 2 GB that the position streams' 32-bit getters
  // allow, which also keeps a 32-bit size_t safe.
  static constexpr std::uint64_t kMaxReadAllBytes = 0x7FFFFFFF;

  CResourceReader() = default;
  CResourceReader(const CResourceReader&) = delete;
  CResourceReader& operator=(const CResourceReader&) = delete;

  // Closes what was open before, then opens `resourceName`. A file that cannot
  // be opened fails with the file reader's message.
  CErrorPtr open(std::string_view resourceName);
  bool isEmbedded() const { return embedded; }
  const std::string& getName() const { return name; }

  // The whole resource from its start: in place when embedded (`storage` is
  // left alone), otherwise read into `storage`, which `bytes` then views.
  CErrorPtr readAll(std::span<const std::uint8_t>& bytes, std::vector<std::uint8_t>& storage);

  const std::uint8_t* getDirectMemory(std::size_t& available) override;
  CErrorPtr skip(std::int64_t n) override;
  CErrorPtr read(void* buffer, std::size_t n) override;
  CErrorPtr readStreamed(void* buffer, std::size_t n, std::size_t& bytesRead) override;
  CErrorPtr getPosition(std::uint64_t& result) override;
  CErrorPtr setPosition(std::uint64_t newPosition) override;
  CErrorPtr getSize(std::uint64_t& result) override;

 private:
  CInputStream& input();
  CPosStream& positioned();

  CMemoryReaderStatic memory;
  CFileReader file;
  std::string name;
  bool embedded = false;
};

}  // namespace qln
