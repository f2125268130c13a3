// Arbitrary bytes as a preset bank record and as a preset record (the first
// byte chooses). A refused record leaves the target as it was; an accepted
// one writes a record that reads back to the same value.
#include <cstdlib>
#include <vector>

#include "Audio/CAudioPreset.h"
#include "Audio/CAudioPresetBank.h"
#include "Core/CMemoryReaderStatic.h"
#include "Core/CWriteSeqBuffer.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

template <class T>
void readAndCheck(T held, const std::uint8_t* data, std::size_t size) {
  const T before = held;
  qln::CMemoryReaderStatic reader(data, size);
  if (held.read(reader)) {
    check(held == before);
    return;
  }
  qln::CWriteSeqBuffer out;
  check(!held.write(out));
  std::vector<std::uint8_t> bytes;
  out.copyTo(bytes);
  T again;
  qln::CMemoryReaderStatic rereader(bytes.data(), bytes.size());
  check(!again.read(rereader));
  check(again == held);
}

qln::CAudioPreset heldPreset() {
  qln::CAudioPreset preset("H:held");
  preset.setEntry("key", {1, 2, 3});
  return preset;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  if (data[0] & 1) {
    qln::CAudioPresetBank bank("Held");
    bank.addPreset(heldPreset());
    readAndCheck(bank, data + 1, size - 1);
  } else {
    readAndCheck(heldPreset(), data + 1, size - 1);
  }
  return 0;
}
