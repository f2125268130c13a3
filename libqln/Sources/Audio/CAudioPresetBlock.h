#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "Core/CError.h"
#include "Core/CInputStream.h"
#include "Core/CMemoryReaderStatic.h"
#include "Core/COutputStream.h"
#include "Core/CWriteSeqBuffer.h"

namespace qln {

// Presets and banks travel as one compressed block that holds exactly one
// record: a block with bytes left after the record is refused, and the target
// changes only once the whole record has been read.
class CAudioPresetBlock {
 public:
  // [any thread] Writes the record that writeRecord puts out as one block.
  template <class WriteRecord>
  static CErrorPtr write(COutputStream& stream, std::uint32_t blockId, WriteRecord writeRecord) {
    CWriteSeqBuffer out;
    QLN_TRY(writeRecord(out));
    QLN_TRY(out.writeCompressedTo(stream, blockId));
    return nullptr;
  }

  // [any thread] Reads one block into a fresh Record with readRecord, then
  // moves it into target; trailingMessage names the leftover byte count.
  template <class Record, class ReadRecord>
  static CErrorPtr read(CInputStream& stream, std::uint32_t blockId, const char* trailingMessage,
                        Record& target, ReadRecord readRecord) {
    std::vector<std::uint8_t> bytes;
    QLN_TRY(stream.readCompressedData(bytes, blockId));
    CMemoryReaderStatic reader(bytes.data(), bytes.size());
    Record record;
    QLN_TRY(readRecord(record, reader));
    std::size_t left = 0;
    if (reader.getDirectMemory(left) && left > 0) {
      return QLN_ERROR(trailingMessage, static_cast<unsigned long>(left));
    }
    target = std::move(record);
    return nullptr;
  }
};

}  // namespace qln
