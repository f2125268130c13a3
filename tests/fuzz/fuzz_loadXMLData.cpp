// Compiled data definitions from arbitrary bytes: malformed blobs must be
// rejected without reading out of range and without creating anything; the
// rest become objects and run-time templates.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Core/CObject.h"
#include "Core/CTemplateStore.h"
#include "Core/CXMLDataLoader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qln::CObject target;
  const qln::CErrorPtr error = qln::CXMLDataLoader::loadFromMemory(data, size, "fuzz", target);
  if (error && !target.children().empty()) std::abort();
  qln::CTemplateStore::instance().clear();
  return 0;
}
