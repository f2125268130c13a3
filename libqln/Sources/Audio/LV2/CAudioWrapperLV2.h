#pragma once

#include <lv2/core/lv2.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "Audio/CAudioWrapper.h"
#include "Audio/LV2/CLV2ControlHandOver.h"
#include "Audio/LV2/CLV2PortLayout.h"

namespace qln {

// The plug-in instance as an LV2 host drives it: the wrapper behind the
// ports of CLV2PortLayout, with the program as the one state property.
//
// run() only compares the control ports with the values it saw last and
// hands changes to CLV2ControlHandOver; activate() applies the controls
// before the first block, so a host that sets them and then renders gets
// them from the first sample. A host that offers the worker feature is also
// asked to apply changes through work(): a host that runs it at once (an
// offline renderer that connects its ports only after activate) gets them
// from the block that carried them. The latency port carries the wrapper's
// latency after every block; the free-wheeling port switches setOffline.
class CAudioWrapperLV2 : public CAudioWrapper {
 public:
  // The state property: the program chunk getState writes ("aprs"), the
  // same bytes the AAX binding's chunk holds, as an atom:Chunk.
  static constexpr const char* kStateKey = "urn:qln:lv2-state#program";

  // The descriptor's operations; a product composes them with its own
  // instantiate and cleanup, which start and end its application.
  // Creates and prepares an instance with `channels` audio channels each
  // way at `rate`; null (the error reported) on failure. [host main thread]
  static LV2_Handle create(std::int32_t channels, double rate, const LV2_Feature* const* features);
  static void destroy(LV2_Handle instance);
  static void connectPort(LV2_Handle instance, std::uint32_t port, void* data);
  static void activate(LV2_Handle instance);
  // [audio thread]
  static void run(LV2_Handle instance, std::uint32_t samples);
  static void deactivate(LV2_Handle instance);
  // The state interface for LV2_STATE__interface, the worker interface for
  // LV2_WORKER__interface; null for anything else.
  static const void* extensionData(const char* uri);

  CAudioWrapperLV2(std::int32_t channels, const LV2_URID_Map* map,
                   const LV2_Worker_Schedule* worker);
  ~CAudioWrapperLV2() override;

  // The wrapper's init, then the ports and the hand-over, prepared at
  // `rate`. [host main thread]
  CErrorPtr setUp(double rate);
  const CLV2PortLayout& ports() const { return *layout; }
  // Valid after setUp. [any thread]
  const CLV2ControlHandOver& controlHandOver() const { return *handOver; }

  // The host owns the control inputs: nothing to send back, no edit
  // gestures and no window to size.
  void onHostParamValue(std::int32_t, double) override {}
  void beginHostEdit(std::int32_t) override {}
  void endHostEdit(std::int32_t) override {}
  void requestWindowSize(std::int32_t, std::int32_t) override {}

 private:
  static LV2_State_Status save(LV2_Handle instance, LV2_State_Store_Function store,
                               LV2_State_Handle handle, std::uint32_t flags,
                               const LV2_Feature* const* features);
  static LV2_State_Status restore(LV2_Handle instance, LV2_State_Retrieve_Function retrieve,
                                  LV2_State_Handle handle, std::uint32_t flags,
                                  const LV2_Feature* const* features);
  static LV2_Worker_Status work(LV2_Handle instance, LV2_Worker_Respond_Function respond,
                                LV2_Worker_Respond_Handle handle, std::uint32_t size,
                                const void* data);
  static LV2_Worker_Status workResponse(LV2_Handle instance, std::uint32_t size, const void* data);

  void connect(std::uint32_t port, void* data);
  // True when a control or the free-wheeling changed.
  bool readControls() noexcept;
  void applyControls();
  void runBlock(std::uint32_t samples) noexcept;
  LV2_State_Status saveState(LV2_State_Store_Function store, LV2_State_Handle handle);
  LV2_State_Status restoreState(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle);

  std::int32_t channelCount;
  LV2_URID stateKey = 0;
  LV2_URID chunkType = 0;
  const LV2_Worker_Schedule* scheduler = nullptr;
  std::unique_ptr<CLV2PortLayout> layout;
  std::unique_ptr<CLV2ControlHandOver> handOver;
  std::vector<const float*> audioIn;
  std::vector<float*> audioOut;
  std::vector<const float*> controls;
  // The control values run() saw last; NaN before the first.
  std::vector<float> seen;
  const float* freewheel = nullptr;
  float freewheelSeen = 0.0f;
  float* latencyOut = nullptr;
  std::vector<CHostChannel> hostInputs;
  std::vector<CHostChannel> hostOutputs;
};

}  // namespace qln
