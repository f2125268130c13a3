/*
 * Keeps one process-wide pointer to the installed map and fills maps from static resource
 * directories, so that find() hands back each blob's bytes in place with the length prefix already
 * stripped off.
 */
#include "Core/CResourceMap.h"

#include <atomic>

#include "Core/CLittleEndian.h"

namespace qln {

namespace {

std::atomic<CResourceMap*> gActive{nullptr};

}  // namespace

CResourceMap* CResourceMap::active() {
  return gActive.load(std::memory_order_acquire);
}

CResourceMap* CResourceMap::setActive(CResourceMap* map) {
  return gActive.exchange(map, std::memory_order_acq_rel);
}

void CResourceMap::addDirectory(const CResourceEntry* directory) {
  // The loop ends at the first entry whose blob is null, and at once for a null directory.
  for (const CResourceEntry* entry = directory; entry && entry->blob; ++entry) {
    // The data starts after the 4-byte length prefix. A blob written as length 10 followed by 10
    // bytes is stored as {blob + 4, 10}.
    resources[entry->name] = {entry->blob + CLittleEndian::kU32Bytes,
                              CLittleEndian::loadU32(entry->blob)};
  }
}

const CResourceMap::CResource* CResourceMap::find(std::string_view name) const {
  const auto found = resources.find(name);
  return found == resources.end() ? nullptr : &found->second;
}

}  // namespace qln
