// Arbitrary bytes as an LZ4 compressed data block, decoded in place from
// memory and again through a buffer: both ways must agree, and a failure must
// leave the caller's buffer as it was.
#include <cstdlib>
#include <vector>

#include "Core/CLittleEndian.h"
#include "Core/CMemoryReaderStatic.h"

namespace {

constexpr std::size_t kLengthOffset = 4;

void check(bool condition) {
  if (!condition) std::abort();
}

// Hides direct memory, so the block is read into a buffer first.
class CBufferedReader : public qln::CInputStream {
 public:
  CBufferedReader(const std::uint8_t* data, std::size_t size) : inner(data, size) {}
  qln::CErrorPtr read(void* buffer, std::size_t n) override { return inner.read(buffer, n); }

 private:
  qln::CMemoryReaderStatic inner;
};

struct CResult {
  bool failed;
  std::vector<std::uint8_t> out;
};

CResult decode(qln::CInputStream& reader, std::uint32_t id) {
  const std::vector<std::uint8_t> kept = {1, 2, 3};
  CResult result{false, kept};
  result.failed = static_cast<bool>(reader.readCompressedDataLZ4(result.out, id));
  if (result.failed) check(result.out == kept);
  return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using qln::CLittleEndian;
  const std::uint32_t ownId = size >= kLengthOffset ? CLittleEndian::loadU32(data) : 0;
  for (std::uint32_t id : {CLittleEndian::packChars("aprs"), ownId}) {
    qln::CMemoryReaderStatic direct(data, size);
    CBufferedReader buffered(data, size);
    const CResult inPlace = decode(direct, id);
    const CResult throughBuffer = decode(buffered, id);
    check(inPlace.failed == throughBuffer.failed);
    check(inPlace.out == throughBuffer.out);
    if (!inPlace.failed) check(inPlace.out.size() == CLittleEndian::loadU32(data + kLengthOffset));
  }
  return 0;
}
