#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "Core/COutputStream.h"
#include "Core/CPoolBuffer.h"

namespace qln {

// An output stream into a chain of pooled blocks, so that growing never moves
// what is already written. A write that does not fit the current block fills
// it and puts the rest in a new block of at least the block size. A failed
// write changes nothing. One thread at a time.
class CWriteSeqBuffer : public COutputStream {
 public:
  static constexpr std::size_t kDefaultBlockSize = 4096;

  explicit CWriteSeqBuffer(std::size_t minimumBlockSize = kDefaultBlockSize)
      : blockSize(minimumBlockSize) {}
  CWriteSeqBuffer(const CWriteSeqBuffer&) = delete;
  CWriteSeqBuffer& operator=(const CWriteSeqBuffer&) = delete;

  CErrorPtr write(const void* buffer, std::size_t n) override;

  // Bytes written in all.
  std::size_t getSize() const { return size; }
  std::size_t getBlockCount() const { return blocks.size(); }
  // The written bytes of one block, in write order.
  std::span<const std::uint8_t> getBlock(std::size_t index) const;
  // Replaces `out` with every written byte.
  void copyTo(std::vector<std::uint8_t>& out) const;
  // Writes every written byte to `stream` as one compressed data block with `id`.
  CErrorPtr writeCompressedTo(COutputStream& stream, std::uint32_t id) const;
  // Forgets what was written and releases the blocks.
  void clear();

 private:
  struct CBlock {
    CPoolBuffer bytes;
    std::size_t capacity = 0;
    std::size_t used = 0;
  };

  std::size_t blockSize;
  std::size_t size = 0;
  std::vector<CBlock> blocks;
};

}  // namespace qln
