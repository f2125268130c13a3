/*
 * Appends written bytes to a chain of pooled blocks, filling the last block's free space and
 * spilling the rest into one new block. copyTo and writeCompressedTo flatten the blocks in write
 * order.
 */
#include "Core/CWriteSeqBuffer.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace qln {

CErrorPtr CWriteSeqBuffer::write(const void* buffer, std::size_t n) {
  const auto* bytes = static_cast<const std::uint8_t*>(buffer);
  CBlock* current = blocks.empty() ? nullptr : &blocks.back();
  // Example: with 4000 of 4096 bytes used, a 300-byte write gives fits 96 and rest 204, which
  // opens a new 4096-byte block.
  const std::size_t fits = current ? std::min(n, current->capacity - current->used) : 0;
  const std::size_t rest = n - fits;

  // The new block is allocated before anything is copied, so a failure leaves
  // the buffer as it was.
  CBlock next;
  if (rest > 0) {
    next.capacity = std::max(rest, blockSize);
    QLN_TRY(next.bytes.allocate(next.capacity));
    std::memcpy(next.bytes.data(), bytes + fits, rest);
    next.used = rest;
  }
  if (fits > 0) {
    std::memcpy(current->bytes.data() + current->used, bytes, fits);
    current->used += fits;
  }
  // Pushed after copying into `current`, since push_back may move the blocks and leave that
  // pointer dangling.
  if (rest > 0) blocks.push_back(std::move(next));
  size += n;
  return nullptr;
}

std::span<const std::uint8_t> CWriteSeqBuffer::getBlock(std::size_t index) const {
  const CBlock& block = blocks.at(index);
  return {block.bytes.data(), block.used};
}

void CWriteSeqBuffer::copyTo(std::vector<std::uint8_t>& out) const {
  out.clear();
  out.reserve(size);
  for (const CBlock& block : blocks) {
    out.insert(out.end(), block.bytes.data(), block.bytes.data() + block.used);
  }
}

void CWriteSeqBuffer::clear() {
  blocks.clear();
  size = 0;
}

CErrorPtr CWriteSeqBuffer::writeCompressedTo(COutputStream& stream, std::uint32_t id) const {
  std::vector<std::uint8_t> bytes;
  copyTo(bytes);
  QLN_TRY(stream.writeCompressedData(bytes, id));
  return nullptr;
}

}  // namespace qln
