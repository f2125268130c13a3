/*
 * Runs the leaf process over a flat module array: each (channel, copy) is a place, channel x
 * capacity + copy, and each place owns two modules at place x 2 + role. Parameter listeners only
 * raise atomic flags; process() first applies stack and parameter changes, then runs each
 * channel's copies in series, handing one buffer along. A smoothly changed place flips its role,
 * restarts the spare module and mixes old and new along the half cosine until its fadeLeft runs
 * out. init must come before prepare, which sizes every per-place array from the slots init bound,
 * and prepare before process.
 */
#include "Audio/CAudioProcessTerminalBase.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "Audio/CAudioParamAllocDef.h"
#include "Audio/CAudioParamInfo.h"
#include "Audio/CAudioProcessDefBase.h"
#include "Core/CDebugLog.h"
#include "Core/CSafeRound.h"

namespace qln {

namespace {

// The half cosine starts at -1/2 (only the old module heard).
constexpr double kFadeStart = -0.5;
// Room for kLogRegModuleParamError with any slot number.
constexpr std::size_t kLogLineBytes = 64;

}  // namespace

CAudioProcessTerminalBase::CAudioProcessTerminalBase() = default;

CAudioProcessTerminalBase::~CAudioProcessTerminalBase() {
  // listen() pushes to listeners and listened together, so one index pairs each parameter with the
  // observer registered on it.
  for (std::size_t index = 0; index < listened.size(); ++index) {
    listened[index]->removeLockedObserver(*listeners[index]);
  }
}

void CAudioProcessTerminalBase::CSlotListener::onChangeLocked(CAudioParam&,
                                                              const CAudioParamChange&) {
  if (index == kStackSlot) {
    owner.stackChanged.store(true, std::memory_order_release);
    return;
  }
  // The slot flag is stored before paramsChanged, so an audio thread whose acq_rel exchange takes
  // paramsChanged also sees this slot's flag.
  owner.slotChanged[static_cast<std::size_t>(index)].store(true, std::memory_order_release);
  owner.paramsChanged.store(true, std::memory_order_release);
}

// ---- Init ----

CErrorPtr CAudioProcessTerminalBase::init(const CAudioProcessDefBase& definition,
                                          CAudioProcessContext& context,
                                          const CAudioProcessBase* parent, std::string_view path) {
  // Any failure returns at once; listeners already registered stay and are removed by the
  // destructor.
  QLN_TRY(CAudioProcessBase::init(definition, context, parent, path));
  QLN_TRY(bindSlots());
  QLN_TRY(bindStackParam());
  return nullptr;
}

CErrorPtr CAudioProcessTerminalBase::bindSlots() {
  const std::int32_t tableSize = paramSlotCount();
  // Unbound slots keep a null param, which paramSlot, applyChanges and takeValues all skip.
  slots.assign(static_cast<std::size_t>(tableSize), CAudioParamSlot());
  slotChanged = std::make_unique<std::atomic<bool>[]>(static_cast<std::size_t>(tableSize));
  for (const CObjectPtr& child : definition().children()) {
    const auto* alloc = dynamic_cast<const CAudioParamAllocDef*>(child.get());
    if (!alloc) continue;
    // The index picks a slot only after checkIndex(tableSize) succeeds; two children with the same
    // index both register listeners, and the later one's fields stay in the slot.
    QLN_TRY(alloc->checkIndex(tableSize));
    CAudioParamSlot& slot = slots[static_cast<std::size_t>(alloc->index())];
    QLN_TRY(context().findParam(*this, alloc->paramName(), slot.param));
    slot.allGroups = alloc->usesAllGroups();
    slot.allElements = alloc->usesAllElements();
    slot.smooth = alloc->isSmoothUpdate();
    listen(*slot.param, alloc->index());
  }
  return nullptr;
}

CErrorPtr CAudioProcessTerminalBase::bindStackParam() {
  const CAudioProcessDefBase& own = definition();
  // A definition that is not stacked, or has an empty stack-param, leaves stackParam null and so
  // runs one copy per channel.
  if (!own.isStacked() || own.stackParam().empty()) return nullptr;
  QLN_TRY(context().findParam(*this, own.stackParam(), stackParam));
  listen(*stackParam, kStackSlot);
  return nullptr;
}

void CAudioProcessTerminalBase::listen(CAudioParam& param, std::int32_t slot) {
  listeners.push_back(std::make_unique<CSlotListener>(*this, slot));
  listened.push_back(&param);
  param.addLockedObserver(*listeners.back());
}

const CAudioParamSlot* CAudioProcessTerminalBase::paramSlot(std::int32_t index) const {
  if (index < 0 || index >= static_cast<std::int32_t>(slots.size())) {
    // Each bad index is logged once; reportedSlots is mutable so this const lookup can remember
    // which were logged.
    if (std::find(reportedSlots.begin(), reportedSlots.end(), index) == reportedSlots.end()) {
      reportedSlots.push_back(index);
      char line[kLogLineBytes];
      std::snprintf(line, sizeof line, kLogRegModuleParamError, index);
      CDebugLog::instance().write(CDebugLog::kContextFormat, line, path().c_str());
    }
    return nullptr;
  }
  const CAudioParamSlot& slot = slots[static_cast<std::size_t>(index)];
  return slot.param ? &slot : nullptr;
}

// ---- Prepare ----

CErrorPtr CAudioProcessTerminalBase::prepare(const CAudioProcessSetup& setup) {
  QLN_TRY(CAudioProcessBase::prepare(setup));
  // capacity is set first because makeModules and every place array below are sized by
  // channelCount x capacity.
  capacity = capacityFor();
  QLN_TRY(makeModules());
  // With 2 channels and capacity 4 there are 8 places, 16 modules, and taken holds 8 rows of
  // slots.size() values, row by place.
  const std::size_t placeCount = static_cast<std::size_t>(setup.channelCount * capacity);
  places.assign(placeCount, CPlaceState());
  taken.assign(placeCount * slots.size(), 0.0);
  changedNow.assign(slots.size(), 0);
  for (std::int32_t place = 0; place < static_cast<std::int32_t>(placeCount); ++place) {
    // Both roles are started here with allocation allowed, so the later restarts on the audio
    // thread can pass false.
    for (std::int32_t role = 0; role < kRoles; ++role) restart(place, role, true);
    takeValues(place);
  }
  copies.assign(static_cast<std::size_t>(setup.channelCount), 1);
  for (std::int32_t channel = 0; channel < setup.channelCount; ++channel) {
    copies[static_cast<std::size_t>(channel)] = copiesWanted(channel);
  }
  computeCrossfade();
  inputPointers.assign(static_cast<std::size_t>(inputPortCount()), nullptr);
  // oldOutput holds one block of the old module's output during a crossfade, with at least one
  // element.
  oldOutput.assign(static_cast<std::size_t>(std::max(setup.maxBlock, 1)), 0.0);
  return nullptr;
}

void CAudioProcessTerminalBase::computeCrossfade() noexcept {
  // At 48000 Hz and an xfade-length of 0.01 this gives 480 samples and k = 2 cos(pi / 480);
  // without smooth update, or for a negative length, fadeLength is 0 and applyChanges updates
  // modules at once.
  const long length =
      definition().isSmoothUpdate() ? std::lround(sampleRate() * definition().xfadeLength()) : 0;
  fadeLength = static_cast<std::int32_t>(std::max(length, 0L));
  fadeStep = fadeLength > 0 ? 2.0 * std::cos(std::numbers::pi / fadeLength) : 0.0;
}

void CAudioProcessTerminalBase::changeSampleRate(double rate) noexcept {
  setSampleRate(rate);
  computeCrossfade();
  restartAll();
}

void CAudioProcessTerminalBase::reset() noexcept {
  restartAll();
}

void CAudioProcessTerminalBase::restartAll() noexcept {
  for (std::int32_t place = 0; place < static_cast<std::int32_t>(places.size()); ++place) {
    CPlaceState& state = places[static_cast<std::size_t>(place)];
    // Clearing fadeLeft ends any crossfade with the current activeRole heard; both roles restart
    // from rest and taken is read again.
    state.fadeLeft = 0;
    for (std::int32_t role = 0; role < kRoles; ++role) restart(place, role, false);
    takeValues(place);
  }
}

// One copy, or the range maximum of the stack parameter.
std::int32_t CAudioProcessTerminalBase::capacityFor() const {
  if (!stackParam || !stackParam->info() || stackParam->info()->elements.empty()) return 1;
  const CAudioParamElementInfo& range = stackParam->info()->elements.front();
  // The larger bound is used whatever the order of min and max: a range of 1 to 8 gives 8 copies,
  // 0 to 100 gives 64 (kMaxStackCopies), and 0 to 0 gives 1.
  const auto most = CSafeRound::toInt<std::int32_t>(std::max(range.min, range.max));
  return std::clamp(most, 1, static_cast<std::int32_t>(kMaxStackCopies));
}

CErrorPtr CAudioProcessTerminalBase::makeModules() {
  const std::int32_t needed = channelCount() * capacity * kRoles;
  // Modules are recreated, with init and bindParams, only when the count changes; a prepare with
  // the same channels and capacity keeps the existing ones.
  if (needed == modulesMade) return nullptr;
  createModules(needed);
  modulesMade = needed;
  for (std::int32_t index = 0; index < needed; ++index) {
    CAudioModule& made = moduleAt(index);
    QLN_TRY(made.init(definition()));
    made.bindParams(*this);
  }
  return nullptr;
}

CAudioModuleSetup CAudioProcessTerminalBase::setupFor(std::int32_t place) const {
  CAudioModuleSetup setup;
  setup.sampleRate = sampleRate();
  setup.maxBlock = maxBlock();
  // With capacity 4, place 6 is channel 1, copy 2, so it reads element 2 + stack-index-shift.
  setup.channel = place / capacity;
  setup.group = context().channelGroup(setup.channel);
  setup.element = place % capacity + definition().stackIndexShift();
  return setup;
}

// Starts the module from rest with the current values.
void CAudioProcessTerminalBase::restart(std::int32_t place, std::int32_t role, bool mayAllocate) {
  CAudioModule& module = moduleAt(moduleIndex(place, role));
  // module.place is set before prepare so the module and later comparisons in applyChanges see
  // this group and element.
  module.place = setupFor(place);
  module.place.mayAllocate = mayAllocate;
  module.prepare(module.place);
  module.updateParams();
}

std::int32_t CAudioProcessTerminalBase::copiesWanted(std::int32_t channel) const noexcept {
  if (!stackParam) return 1;
  // The stack parameter is read at element 0 of the channel's group and clamped to 1..capacity.
  const auto wanted =
      CSafeRound::toInt<std::int32_t>(stackParam->value(context().channelGroup(channel), 0));
  return std::clamp(wanted, 1, static_cast<std::int32_t>(capacity));
}

std::int32_t CAudioProcessTerminalBase::latency() const noexcept {
  if (places.empty()) return 0;
  std::int32_t total = 0;
  // Copies run in series, so their latencies add: three running copies of 64 samples report 192.
  for (std::int32_t copy = 0; copy < copies.front(); ++copy) {
    const std::int32_t place = placeOf(0, copy);
    total += moduleLatency(moduleIndex(place, places[static_cast<std::size_t>(place)].activeRole));
  }
  return total;
}

std::int32_t CAudioProcessTerminalBase::maxLatency() const {
  if (places.empty()) return 0;
  std::int32_t total = 0;
  for (std::int32_t copy = 0; copy < capacity; ++copy) {
    // Every possible copy counts here, each through its role-0 module.
    total += moduleMaxLatency(moduleIndex(placeOf(0, copy), 0));
  }
  return total;
}

std::int32_t CAudioProcessTerminalBase::acquiringSlots() const {
  return channelCount();
}

std::int32_t CAudioProcessTerminalBase::copiesRunning(std::int32_t channel) const {
  return copies[static_cast<std::size_t>(channel)];
}

CAudioModule& CAudioProcessTerminalBase::activeModule(std::int32_t channel, std::int32_t copy) {
  const std::int32_t place = placeOf(channel, copy);
  return moduleAt(moduleIndex(place, places[static_cast<std::size_t>(place)].activeRole));
}

bool CAudioProcessTerminalBase::isCrossfading(std::int32_t channel, std::int32_t copy) const {
  return places[static_cast<std::size_t>(placeOf(channel, copy))].fadeLeft > 0;
}

// ---- Parameter refresh, at the start of a block ----

// Copies that start running again start from rest. As for the parameters,
// a plain load answers the blocks that change nothing.
void CAudioProcessTerminalBase::refreshStack() noexcept {
  if (!stackParam || !stackChanged.load(std::memory_order_relaxed)) return;
  // The relaxed load skips the locked exchange on blocks where nothing changed; the exchange then
  // takes the flag, so a change arriving afterwards raises it again for the next block.
  if (!stackChanged.exchange(false, std::memory_order_acq_rel)) return;
  for (std::int32_t channel = 0; channel < channelCount(); ++channel) {
    std::int32_t& running = copies[static_cast<std::size_t>(channel)];
    const std::int32_t wanted = copiesWanted(channel);
    // Only copies added beyond the running count restart; shrinking just lowers the count, so a
    // copy dropped and later re-added starts from rest.
    for (std::int32_t copy = running; copy < wanted; ++copy) {
      const std::int32_t place = placeOf(channel, copy);
      CPlaceState& state = places[static_cast<std::size_t>(place)];
      state.fadeLeft = 0;
      restart(place, state.activeRole, false);
      takeValues(place);
    }
    running = wanted;
  }
}

// Most blocks change nothing: a plain load answers them, and only a flag seen
// set pays for the locked exchange that takes it.
void CAudioProcessTerminalBase::refreshParams() noexcept {
  if (!paramsChanged.load(std::memory_order_relaxed)) return;
  if (!paramsChanged.exchange(false, std::memory_order_acq_rel)) return;
  for (std::size_t slot = 0; slot < slots.size(); ++slot) {
    // changedNow is this block's snapshot; a slot changed after its own exchange is seen next
    // block.
    changedNow[slot] = slotChanged[slot].exchange(false, std::memory_order_acq_rel) ? 1 : 0;
  }
  for (std::int32_t channel = 0; channel < channelCount(); ++channel) {
    for (std::int32_t copy = 0; copy < copies[static_cast<std::size_t>(channel)]; ++copy) {
      applyChanges(placeOf(channel, copy));
    }
  }
}

// Slots read across groups or elements count as changed whenever flagged;
// the others only when the module's own value moved.
void CAudioProcessTerminalBase::applyChanges(std::int32_t place) noexcept {
  const CAudioModule& heard =
      moduleAt(moduleIndex(place, places[static_cast<std::size_t>(place)].activeRole));
  const double* values = taken.data() + static_cast<std::size_t>(place) * slots.size();
  bool changed = false;
  bool smooth = false;
  for (std::size_t index = 0; index < slots.size(); ++index) {
    const CAudioParamSlot& slot = slots[index];
    if (!changedNow[index] || !slot.param) continue;
    // A slot read at one group and element counts as moved only if its value there differs from
    // the one in taken; one moved smooth slot makes the whole change smooth.
    const bool moved = slot.allGroups || slot.allElements ||
                       slot.value(heard.place.group, heard.place.element) != values[index];
    changed = changed || moved;
    smooth = smooth || (moved && slot.smooth);
  }
  if (!changed) return;
  CPlaceState& state = places[static_cast<std::size_t>(place)];
  // A change with no smooth slot, or with crossfading disabled, goes straight to the heard module.
  if (!smooth || fadeLength == 0) {
    takeValues(place);
    moduleAt(moduleIndex(place, state.activeRole)).updateParams();
    return;
  }
  if (state.fadeLeft > 0) {
    // Seen again, and compared again, once the running crossfade has ended.
    for (std::size_t index = 0; index < slots.size(); ++index) {
      // Re-raising the flags makes the next refresh compare these slots again for every running
      // place, not only this one.
      if (changedNow[index]) slotChanged[index].store(true, std::memory_order_release);
    }
    paramsChanged.store(true, std::memory_order_release);
    return;
  }
  // taken is updated before the restart so the next comparison is against the values the new
  // module starts with.
  takeValues(place);
  startCrossfade(place);
}

void CAudioProcessTerminalBase::takeValues(std::int32_t place) noexcept {
  const CAudioModuleSetup where = setupFor(place);
  double* values = taken.data() + static_cast<std::size_t>(place) * slots.size();
  for (std::size_t index = 0; index < slots.size(); ++index) {
    if (slots[index].param) values[index] = slots[index].value(where.group, where.element);
  }
}

void CAudioProcessTerminalBase::startCrossfade(std::int32_t place) noexcept {
  CPlaceState& state = places[static_cast<std::size_t>(place)];
  // Roles alternate 0 and 1: the module heard so far becomes the old one and the spare is
  // restarted as the new one.
  state.activeRole = kRoles - 1 - state.activeRole;
  restart(place, state.activeRole, false);
  state.fadeLeft = fadeLength;
  state.fade = kFadeStart;
  // c[-1] = -cos(-pi / N) / 2 = k c[0] / 2.
  state.fadePrevious = kFadeStart * fadeStep / 2.0;
}

// ---- Processing ----

void CAudioProcessTerminalBase::process(std::int32_t count) noexcept {
  // Stack and parameter changes are applied before any module runs, so the whole block uses the
  // same values.
  refreshStack();
  refreshParams();
  releaseOutputs();
  for (std::int32_t channel = 0; channel < channelCount(); ++channel) runChannel(channel, count);
}

// `current` is the buffer the next copy reads; it is written in place once
// this terminal owns it.
void CAudioProcessTerminalBase::runChannel(std::int32_t channel, std::int32_t count) noexcept {
  CAudioBufferRef current = input(0, channel);
  // owned stays false while current is an input buffer, so no module writes into a buffer this
  // terminal does not own.
  bool owned = false;
  for (std::int32_t port = 1; port < inputPortCount(); ++port) {
    inputPointers[static_cast<std::size_t>(port)] = input(port, channel).data();
  }
  CAudioModuleIO io;
  io.inputs = inputPointers;
  io.count = count;
  for (std::int32_t copy = 0; copy < copies[static_cast<std::size_t>(channel)]; ++copy) {
    const std::int32_t place = placeOf(channel, copy);
    // An empty buffer is read as silence.
    inputPointers.front() = current ? current.data() : context().silence();
    if (places[static_cast<std::size_t>(place)].fadeLeft > 0) {
      runCrossfade(place, io, current, owned, count);
      continue;
    }
    const std::int32_t index =
        moduleIndex(place, places[static_cast<std::size_t>(place)].activeRole);
    const std::int32_t pass = modulePassPort(index, io);
    // A pass port of 0 hands current on unchanged; a positive port hands on that input instead, or
    // an empty buffer when the port is out of range; only a negative one runs the module.
    if (pass == 0) continue;
    if (pass > 0) {
      current = pass < inputPortCount() ? input(pass, channel) : CAudioBufferRef();
      owned = false;
      continue;
    }
    CAudioBufferRef target = owned ? current : context().bufferPool().acquire(count);
    // When the pool has no buffer, this copy is skipped and current goes on unchanged.
    if (!target) continue;
    io.output = target.data();
    runModule(index, io);
    current = std::move(target);
    owned = true;
  }
  outputSlot(0, channel) = std::move(current);
}

// The old module writes aside first, since the new one may work in place.
void CAudioProcessTerminalBase::runCrossfade(std::int32_t place, CAudioModuleIO& io,
                                             CAudioBufferRef& current, bool& owned,
                                             std::int32_t count) noexcept {
  CPlaceState& state = places[static_cast<std::size_t>(place)];
  CAudioBufferRef target = owned ? current : context().bufferPool().acquire(count);
  // Without a buffer the crossfade is dropped: current passes through this block, and from the
  // next block only the new module is heard.
  if (!target) {
    state.fadeLeft = 0;
    return;
  }
  const std::int32_t oldIndex = moduleIndex(place, kRoles - 1 - state.activeRole);
  const std::int32_t newIndex = moduleIndex(place, state.activeRole);
  const std::int32_t oldPass = modulePassPort(oldIndex, io);
  if (oldPass >= 0) {
    const double* handed = io.input(oldPass) ? io.input(oldPass) : context().silence();
    // A passing old module is copied aside as well, because the new module may overwrite the
    // buffer it would hand on.
    std::copy(handed, handed + count, oldOutput.data());
  } else {
    io.output = oldOutput.data();
    runModule(oldIndex, io);
  }
  const std::int32_t newPass = modulePassPort(newIndex, io);
  const double* newOut = target.data();
  if (newPass >= 0) {
    // newOut may be the input and so equal target when current is owned; mix then skips the copy
    // of the tail.
    newOut = io.input(newPass) ? io.input(newPass) : context().silence();
  } else {
    io.output = target.data();
    runModule(newIndex, io);
  }
  mix(state, oldOutput.data(), newOut, target.data(), count);
  current = std::move(target);
  owned = true;
}

void CAudioProcessTerminalBase::mix(CPlaceState& state, const double* oldOut, const double* newOut,
                                    double* out, std::int32_t count) const noexcept {
  // With fadeLeft 480 and blocks of 256, the first block mixes all 256 samples; the next mixes 224
  // and takes the last 32 from the new module alone.
  const std::int32_t fading = std::min(state.fadeLeft, count);
  double fade = state.fade;
  double previous = state.fadePrevious;
  for (std::int32_t index = 0; index < fading; ++index) {
    // The two weights always sum to 1, moving from the old module alone at n = 0 towards the new
    // one.
    out[index] = (0.5 - fade) * oldOut[index] + (0.5 + fade) * newOut[index];
    const double next = fadeStep * fade - previous;
    previous = fade;
    fade = next;
  }
  if (newOut != out) std::copy(newOut + fading, newOut + count, out + fading);
  state.fade = fade;
  state.fadePrevious = previous;
  // At zero, runChannel runs only activeRole, and the old module becomes the spare for the next
  // smooth change.
  state.fadeLeft -= fading;
}

}  // namespace qln
