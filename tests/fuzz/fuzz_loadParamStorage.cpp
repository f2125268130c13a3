// Arbitrary bytes as a parameter storage record, for a storage whose layout
// the first byte chooses. A refused record leaves the storage as it was; an
// accepted one saves to a record that loads back to the same record.
#include <cstdlib>
#include <vector>

#include "Audio/CAudioParamInfo.h"
#include "Audio/CAudioParamStorage.h"
#include "Core/CMemoryReaderStatic.h"
#include "Core/CWriteSeqBuffer.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

std::vector<std::uint8_t> saved(const qln::CAudioParamStorage& storage) {
  qln::CWriteSeqBuffer out;
  check(!storage.save(out, -1));
  std::vector<std::uint8_t> bytes;
  out.copyTo(bytes);
  return bytes;
}

struct Layout {
  std::int32_t elementSize;
  qln::CAudioParamDataType type;
};

constexpr Layout kLayouts[] = {
    {1, qln::CAudioParamDataType::kFloat},
    {2, qln::CAudioParamDataType::kFloat},
    {1, qln::CAudioParamDataType::kString},
    {1, qln::CAudioParamDataType::kRaw},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const Layout& layout = kLayouts[data[0] % std::size(kLayouts)];
  qln::CAudioParamStorage storage;
  storage.setLayout(layout.elementSize, layout.type, false, false);
  const std::vector<std::uint8_t> empty = saved(storage);
  qln::CMemoryReaderStatic reader(data + 1, size - 1);
  if (storage.load(reader)) {
    check(saved(storage) == empty);
    return 0;
  }
  const std::vector<std::uint8_t> first = saved(storage);
  qln::CAudioParamStorage again;
  again.setLayout(layout.elementSize, layout.type, false, false);
  qln::CMemoryReaderStatic rereader(first.data(), first.size());
  check(!again.load(rereader));
  check(saved(again) == first);
  return 0;
}
