/*
 * Sets up zlib streams whose internal memory comes from the pooled allocator, and keeps one
 * reusable I/O buffer that is allocated on the first prepare.
 */
#include "Core/CZipStream.h"

#include "Core/CQlnMemAllocator.h"

namespace qln {

namespace {

voidpf allocateForZlib(voidpf, uInt items, uInt size) {
  return CQlnMemAllocator::allocate(static_cast<std::size_t>(items) * size);
}

void releaseForZlib(voidpf, voidpf block) {
  CQlnMemAllocator::release(block);
}

}  // namespace

CZipStream::CZipStream() = default;

CErrorPtr CZipStream::prepare() {
  if (!ioBuffer.data()) QLN_TRY(ioBuffer.allocate(kBufferSize));
  // Zeroing the state also clears the allocator hooks, so they must be set again after it.
  zstream = z_stream{};
  zstream.zalloc = allocateForZlib;
  zstream.zfree = releaseForZlib;
  return nullptr;
}

const char* CZipStream::zlibMessage(int code) const {
  return zstream.msg ? zstream.msg : zError(code);
}

}  // namespace qln
