#include "Audio/CAudioParamGuard.h"

#include <algorithm>

#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamCollector.h"
#include "Core/CDebugLog.h"

namespace qln {

CAudioParamGuard::CAudioParamGuard(CAudioParamCollector* collector) : owner(collector) {
  if (owner) owner->beginChange();
}

CAudioParamGuard::~CAudioParamGuard() {
  // A writer that stopped at an error leaves its hooks behind; they still
  // run, so a selector and what it selects never disagree. Nobody is left to
  // take their error but the log.
  if (CErrorPtr error = runDeferredHooks()) CDebugLog::instance().writeLine(error->message());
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

void CAudioParamGuard::deferSelectorHook(CAudioParam& param, const CAudioParamChange& change) {
  CAudioParamChange kept = change;
  kept.values = nullptr;
  kept.data = nullptr;
  deferred.push_back({&param, kept});
}

CErrorPtr CAudioParamGuard::runDeferredHooks() {
  // A hook's own changes end here too: the loop below picks theirs up.
  if (!held.empty() || runningHooks) return nullptr;
  runningHooks = true;
  CErrorPtr first;
  // By index: a hook's changes append further entries while it runs.
  for (std::size_t next = 0; next < deferred.size(); ++next) {
    const CDeferredHook entry = deferred[next];
    CErrorPtr error = entry.param->runSelectorHook(entry.change, *this);
    if (error && !first) first = std::move(error);
  }
  deferred.clear();
  runningHooks = false;
  if (first) return QLN_PASS(first);
  return nullptr;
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
