/*
 * Adapts the wrapper to LV2. Static descriptor operations cast the host's handle back to the
 * instance and forward to it; create reads the URID map and worker features, sets up the wrapper
 * and port arrays, and starts the control hand-over. Each run compares the control and
 * free-wheeling ports with what it saw last and posts changes. When the host offers a worker, run
 * asks it to apply them, then processes the block and wakes the hand-over thread if controls or
 * latency changed. State is one atom:Chunk property holding getState's bytes, under a URID mapped
 * at construction.
 */
#include "Audio/LV2/CAudioWrapperLV2.h"

#include <lv2/atom/atom.h>

#include <cstring>
#include <limits>

#include "Core/CWriteSeqBuffer.h"

namespace qln {
namespace {

CAudioWrapperLV2* self(LV2_Handle instance) {
  return static_cast<CAudioWrapperLV2*>(instance);
}

// Some hosts leave empty entries (no URI) in the list.
const void* findFeature(const LV2_Feature* const* features, const char* uri) {
  // A null `features` means no list; otherwise the loop ends at the null entry that closes it.
  for (const LV2_Feature* const* feature = features; feature && *feature; ++feature) {
    if ((*feature)->URI != nullptr && std::strcmp((*feature)->URI, uri) == 0) {
      return (*feature)->data;
    }
  }
  return nullptr;
}

// A toggle port reads as on from half way up.
constexpr float kToggleThreshold = 0.5f;

}  // namespace

// ---- Descriptor operations ----

LV2_Handle CAudioWrapperLV2::create(std::int32_t channels, double rate,
                                    const LV2_Feature* const* features) {
  const auto* map = static_cast<const LV2_URID_Map*>(findFeature(features, LV2_URID__map));
  const auto* worker =
      static_cast<const LV2_Worker_Schedule*>(findFeature(features, LV2_WORKER__schedule));
  // A missing feature gives a null pointer here: without the map there is no state, without the
  // worker no scheduled work.
  auto instance = std::make_unique<CAudioWrapperLV2>(channels, map, worker);
  // On failure the unique_ptr frees the partly set-up instance before null is returned.
  if (CErrorPtr error = instance->setUp(rate)) {
    error.report();
    return nullptr;
  }
  return instance.release();
}

void CAudioWrapperLV2::destroy(LV2_Handle instance) {
  delete self(instance);
}

void CAudioWrapperLV2::connectPort(LV2_Handle instance, std::uint32_t port, void* data) {
  self(instance)->connect(port, data);
}

void CAudioWrapperLV2::activate(LV2_Handle instance) {
  CAudioWrapperLV2& wrapper = *self(instance);
  // A failed prepare is reported but does not stop activation; the controls are still applied.
  if (CErrorPtr error = wrapper.prepare()) error.report();
  wrapper.applyControls();
}

void CAudioWrapperLV2::run(LV2_Handle instance, std::uint32_t samples) {
  self(instance)->runBlock(samples);
}

void CAudioWrapperLV2::deactivate(LV2_Handle) {}

const void* CAudioWrapperLV2::extensionData(const char* uri) {
  // Function-local statics give one table per process, shared by all instances, since the tables
  // hold only static functions.
  static const LV2_State_Interface kState = {&CAudioWrapperLV2::save, &CAudioWrapperLV2::restore};
  static const LV2_Worker_Interface kWorker = {&CAudioWrapperLV2::work,
                                               &CAudioWrapperLV2::workResponse, nullptr};
  if (std::strcmp(uri, LV2_STATE__interface) == 0) return &kState;
  if (std::strcmp(uri, LV2_WORKER__interface) == 0) return &kWorker;
  return nullptr;
}

// The work is always the same: apply what the hand-over holds.
LV2_Worker_Status CAudioWrapperLV2::work(LV2_Handle instance, LV2_Worker_Respond_Function,
                                         LV2_Worker_Respond_Handle, std::uint32_t, const void*) {
  // Runs on the host's worker thread, or at once inside run for a host that works synchronously;
  // the payload is ignored because every request means the same.
  self(instance)->handOver->applyPending();
  return LV2_WORKER_SUCCESS;
}

// work never responds, so nothing ever arrives here.
LV2_Worker_Status CAudioWrapperLV2::workResponse(LV2_Handle, std::uint32_t, const void*) {
  return LV2_WORKER_SUCCESS;
}

LV2_State_Status CAudioWrapperLV2::save(LV2_Handle instance, LV2_State_Store_Function store,
                                        LV2_State_Handle handle, std::uint32_t,
                                        const LV2_Feature* const*) {
  return self(instance)->saveState(store, handle);
}

LV2_State_Status CAudioWrapperLV2::restore(LV2_Handle instance,
                                           LV2_State_Retrieve_Function retrieve,
                                           LV2_State_Handle handle, std::uint32_t,
                                           const LV2_Feature* const*) {
  return self(instance)->restoreState(retrieve, handle);
}

// ---- Instance ----

CAudioWrapperLV2::CAudioWrapperLV2(std::int32_t channels, const LV2_URID_Map* map,
                                   const LV2_Worker_Schedule* worker)
    : channelCount(channels), scheduler(worker) {
  if (map != nullptr) {
    // Without a map both URIDs stay 0, which saveState and restoreState report as a missing
    // feature.
    stateKey = map->map(map->handle, kStateKey);
    chunkType = map->map(map->handle, LV2_ATOM__Chunk);
  }
}

// The hand-over thread goes first: it uses the wrapper.
CAudioWrapperLV2::~CAudioWrapperLV2() {
  // Reset in the body, so the thread ends while every member and the base are still intact.
  handOver.reset();
}

CErrorPtr CAudioWrapperLV2::setUp(double rate) {
  // Order matters: the rate and channel counts are set before prepare, and extParams is read only
  // after init and prepare.
  QLN_TRY(init());
  QLN_TRY(setSampleRate(rate));
  setChannelCounts(channelCount, channelCount);
  QLN_TRY(prepare());
  const std::size_t controlCount = extParams().size();
  layout = std::make_unique<CLV2PortLayout>(channelCount, controlCount);
  const auto channels = static_cast<std::size_t>(channelCount);
  audioIn.assign(channels, nullptr);
  audioOut.assign(channels, nullptr);
  hostInputs.assign(channels, CHostChannel());
  hostOutputs.assign(channels, CHostChannel());
  controls.assign(controlCount, nullptr);
  // NaN so that no host value, not even 0, matches before the first read.
  seen.assign(controlCount, std::numeric_limits<float>::quiet_NaN());
  // Started last, after every array it is given the size of exists.
  handOver = std::make_unique<CLV2ControlHandOver>(*this, controlCount);
  handOver->start();
  return nullptr;
}

void CAudioWrapperLV2::connect(std::uint32_t port, void* data) {
  const CLV2PortLayout& at = *layout;
  // Port numbers fall in ranges whose starts CLV2PortLayout gives, in the order audio in, audio
  // out, controls, latency, free-wheel. The index within a range is the port minus the range's
  // start, and ports past free-wheel are ignored.
  if (port < at.audioOut(0)) {
    audioIn[port] = static_cast<const float*>(data);
  } else if (port < at.control(0)) {
    audioOut[port - at.audioOut(0)] = static_cast<float*>(data);
  } else if (port < at.latency()) {
    controls[port - at.control(0)] = static_cast<const float*>(data);
  } else if (port == at.latency()) {
    latencyOut = static_cast<float*>(data);
  } else if (port == at.freewheel()) {
    freewheel = static_cast<const float*>(data);
  }
}

// A port the host has not connected yet keeps its NaN, so the first block
// that sees it hands it over.
void CAudioWrapperLV2::applyControls() {
  for (std::size_t index = 0; index < controls.size(); ++index) {
    if (controls[index] == nullptr) continue;
    // Unlike readControls, this posts every connected control, changed or not, and applies them at
    // once on the calling thread.
    seen[index] = *controls[index];
    handOver->postControl(index, seen[index]);
  }
  if (freewheel != nullptr) {
    freewheelSeen = *freewheel;
    handOver->postOffline(freewheelSeen >= kToggleThreshold);
  }
  handOver->applyPending();
}

bool CAudioWrapperLV2::readControls() noexcept {
  bool changed = false;
  for (std::size_t index = 0; index < controls.size(); ++index) {
    if (controls[index] == nullptr) continue;
    const float value = *controls[index];
    // NaN never equals, so an unseen port counts as changed.
    if (value == seen[index]) continue;
    seen[index] = value;
    handOver->postControl(index, value);
    changed = true;
  }
  // Compared as floats, so any change of the port counts, even one that leaves the toggle on the
  // same side of the threshold.
  if (freewheel != nullptr && *freewheel != freewheelSeen) {
    freewheelSeen = *freewheel;
    handOver->postOffline(freewheelSeen >= kToggleThreshold);
    changed = true;
  }
  return changed;
}

// The hand-over thread is woken once per block at most, however many
// controls changed and whether or not the latency did too.
void CAudioWrapperLV2::runBlock(std::uint32_t samples) noexcept {
  bool handOverDue = readControls();
  // Without the worker feature, the changes wait for the hand-over thread woken after processing.
  if (handOverDue && scheduler != nullptr) {
    scheduler->schedule_work(scheduler->handle, 0, nullptr);
  }
  for (std::size_t channel = 0; channel < audioIn.size(); ++channel) {
    // Rebuilt each block because the host may reconnect ports between runs; const_cast only
    // because CHostChannel holds a non-const pointer.
    hostInputs[channel].samples = const_cast<float*>(audioIn[channel]);
    hostOutputs[channel].samples = audioOut[channel];
  }
  process(hostInputs, hostOutputs, static_cast<std::int32_t>(samples));
  // Cleared here so that one latency change wakes the hand-over once.
  if (isLatencyChanged()) {
    clearLatencyChanged();
    handOverDue = true;
  }
  if (handOverDue) handOver->wakeUp();
  // Written after process, so the port shows the latency the block ended with.
  if (latencyOut != nullptr) *latencyOut = static_cast<float>(latency());
}

// ---- State ----

LV2_State_Status CAudioWrapperLV2::saveState(LV2_State_Store_Function store,
                                             LV2_State_Handle handle) {
  // A key of 0 means the host gave no URID map.
  if (stateKey == 0) return LV2_STATE_ERR_NO_FEATURE;
  CWriteSeqBuffer stream;
  if (CErrorPtr error = getState(stream, true, false)) {
    error.report();
    return LV2_STATE_ERR_UNKNOWN;
  }
  std::vector<std::uint8_t> bytes;
  // Copied into one vector so store gets a single pointer and size.
  stream.copyTo(bytes);
  // POD and portable: the chunk is plain bytes, with no pointers or host-specific paths.
  return store(handle, stateKey, bytes.data(), bytes.size(), chunkType,
               LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
}

// A chunk that does not restore changes nothing; the host hears the failure.
LV2_State_Status CAudioWrapperLV2::restoreState(LV2_State_Retrieve_Function retrieve,
                                                LV2_State_Handle handle) {
  if (stateKey == 0) return LV2_STATE_ERR_NO_FEATURE;
  std::size_t size = 0;
  std::uint32_t type = 0;
  std::uint32_t flags = 0;
  const void* data = retrieve(handle, stateKey, &size, &type, &flags);
  if (data == nullptr) return LV2_STATE_ERR_NO_PROPERTY;
  // A value stored under the key with another type is refused before setState sees it.
  if (type != chunkType) return LV2_STATE_ERR_BAD_TYPE;
  if (CErrorPtr error = setState(static_cast<const std::uint8_t*>(data), size, true, false)) {
    error.report();
    return LV2_STATE_ERR_UNKNOWN;
  }
  return LV2_STATE_SUCCESS;
}

}  // namespace qln
