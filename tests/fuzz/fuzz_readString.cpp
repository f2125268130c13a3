// Arbitrary bytes as a run of stream strings. Every decoded string is valid
// for writing and reads back unchanged, since decoding yields the shortest
// encoding of each code point.
#include <cstdlib>
#include <string>
#include <vector>

#include "Core/CMemoryReaderStatic.h"
#include "Core/CWriteSeqBuffer.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qln::CMemoryReaderStatic reader(data, size);
  std::string text;
  while (!reader.readString(text)) {
    qln::CWriteSeqBuffer sink;
    check(!sink.writeString(text));
    std::vector<std::uint8_t> written;
    sink.copyTo(written);
    qln::CMemoryReaderStatic again(written.data(), written.size());
    std::string reread;
    check(!again.readString(reread));
    check(reread == text);
  }
  return 0;
}
