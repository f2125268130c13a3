/*
 * Ties an instance root's lifetime to its entry in the application's instance registry.
 */
#include "Core/CInstanceRoot.h"

#include "Core/CApplication.h"

namespace qln {

CInstanceRoot::CInstanceRoot(std::uint32_t instanceId, CApplication& registry)
    : id(instanceId), application(registry) {}

// The registry is held by reference, so it must outlive every instance root.
CInstanceRoot::~CInstanceRoot() {
  application.unregisterInstance(id);
}

}  // namespace qln
