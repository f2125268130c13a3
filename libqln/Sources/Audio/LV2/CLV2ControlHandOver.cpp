#include "Audio/LV2/CLV2ControlHandOver.h"

#include "Audio/CAudioExtParam.h"
#include "Audio/CAudioWrapper.h"

namespace qln {

CLV2ControlHandOver::CLV2ControlHandOver(CAudioWrapper& wrapper, std::size_t controls)
    : target(wrapper),
      count(controls),
      values(std::make_unique<std::atomic<float>[]>(controls)),
      marks(std::make_unique<std::atomic<bool>[]>(controls)) {}

CLV2ControlHandOver::~CLV2ControlHandOver() {
  stopping.store(true, std::memory_order_release);
  wakeUp();
  if (worker.joinable()) worker.join();
}

void CLV2ControlHandOver::start() {
  if (!worker.joinable()) worker = std::thread([this] { loop(); });
}

void CLV2ControlHandOver::postControl(std::size_t index, float plain) noexcept {
  if (index >= count) return;
  values[index].store(plain, std::memory_order_relaxed);
  marks[index].store(true, std::memory_order_release);
}

void CLV2ControlHandOver::postOffline(bool offline) noexcept {
  offlineValue.store(offline, std::memory_order_relaxed);
  offlineMarked.store(true, std::memory_order_release);
}

void CLV2ControlHandOver::wakeUp() noexcept {
  wakes.fetch_add(1, std::memory_order_relaxed);
  awake.store(1, std::memory_order_release);
  awake.notify_one();
}

void CLV2ControlHandOver::applyPending() {
  const std::lock_guard hold(applying);
  const std::vector<CAudioExtParam*>& params = target.extParams();
  for (std::size_t index = 0; index < count && index < params.size(); ++index) {
    if (!marks[index].exchange(false, std::memory_order_acquire)) continue;
    CAudioExtParam& param = *params[index];
    const float plain = values[index].load(std::memory_order_relaxed);
    // A port showing what the parameter holds changes nothing: a restored
    // state or preset stays exact, and no undo step or restructuring
    // follows. Ports carry floats, so that is the precision compared.
    if (static_cast<float>(param.normalizedToPlain(param.currentNormalized())) == plain) continue;
    if (CErrorPtr error = param.setNormalized(param.plainToNormalized(plain))) error.report();
  }
  if (offlineMarked.exchange(false, std::memory_order_acquire)) {
    target.setOffline(offlineValue.load(std::memory_order_relaxed));
  }
  target.idle();
}

// Taking the wake with an exchange orders the marks posted before it ahead
// of applyPending; a wake that lands while the marks are applied leaves
// `awake` set, so the next wait returns at once and nothing is missed.
void CLV2ControlHandOver::loop() {
  while (!stopping.load(std::memory_order_acquire)) {
    awake.wait(0, std::memory_order_acquire);
    awake.exchange(0, std::memory_order_acq_rel);
    applyPending();
  }
}

}  // namespace qln
