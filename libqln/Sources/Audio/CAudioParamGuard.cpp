#include "Audio/CAudioParamGuard.h"

#include <algorithm>

#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamCollector.h"

namespace qln {

CAudioParamGuard::CAudioParamGuard(CAudioParamCollector* collector) : owner(collector) {
  if (owner) owner->beginChange();
}

CAudioParamGuard::~CAudioParamGuard() {
  // A batch nobody closed is still delivered, so no change goes unheard.
  if (batching) endBatch();
  if (owner) owner->endChange();
}

void CAudioParamGuard::endBatch() {
  batching = false;
  std::vector<CAudioParamNotification> delivered;
  delivered.swap(batch);
  if (owner) owner->deliver(delivered);
}

bool CAudioParamGuard::holds(const CAudioParam& param) const {
  return std::find(held.begin(), held.end(), &param) != held.end();
}

CAudioParamGuard::CHold::CHold(CAudioParamGuard& guard, const CAudioParam& param) : owner(guard) {
  if (owner.holds(param)) return;
  param.lock.lock();
  locked = &param;
  owner.held.push_back(locked);
}

CAudioParamGuard::CHold::~CHold() {
  if (!locked) return;
  owner.held.erase(std::find(owner.held.begin(), owner.held.end(), locked));
  locked->lock.unlock();
}

}  // namespace qln
