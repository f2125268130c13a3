// Arbitrary bytes as a zlib compressed data block. A block either decodes to
// exactly its stated length or fails, leaving the caller's buffer as it was.
#include <cstdlib>
#include <vector>

#include "Core/CLittleEndian.h"
#include "Core/CMemoryReaderStatic.h"

namespace {

constexpr std::size_t kLengthOffset = 4;

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using qln::CLittleEndian;
  // The ID the input starts with lets the fuzzer reach past the ID check.
  const std::uint32_t ownId = size >= kLengthOffset ? CLittleEndian::loadU32(data) : 0;
  for (std::uint32_t id :
       {CLittleEndian::packChars("dstr"), CLittleEndian::packChars("aprs"), ownId}) {
    qln::CMemoryReaderStatic reader(data, size);
    const std::vector<std::uint8_t> kept = {1, 2, 3};
    std::vector<std::uint8_t> out = kept;
    if (reader.readCompressedData(out, id)) {
      check(out == kept);
    } else {
      check(out.size() == CLittleEndian::loadU32(data + kLengthOffset));
    }
  }
  return 0;
}
