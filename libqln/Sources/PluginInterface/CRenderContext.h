#pragma once

#include <array>
#include <cstdint>
#include <cstring>

namespace qln {

// The fields of a render context, numbered by their place in CRenderContext.
// A component declares the fields it uses; the host fills only those.
enum class CRenderField : std::int32_t {
  kAudioInputs = 0,
  kAudioOutputs = 1,
  kBlockLength = 2,
  kSampleRate = 3,
  kPrivateData = 4,
  kSideChainIndex = 5,
};
inline constexpr std::int32_t kRenderFieldCount = 6;

// The host's record for one effect instance, handed to the component's
// render procedure on the host's audio thread. The host owns every buffer
// the fields point to.
struct CRenderContext {
  static constexpr std::uint32_t kPrivateDataBytes = 8;

  // Per-channel float buffers; with a side-chain, its channel is among them.
  const float* const* inputs = nullptr;
  float* const* outputs = nullptr;
  // Samples in this block.
  const std::int32_t* blockLength = nullptr;
  // In hertz.
  const double* sampleRate = nullptr;
  // The plug-in's own bytes; AAX_IEffectParameters::initializePrivateData
  // fills them once per context.
  std::array<std::uint8_t, kPrivateDataBytes> privateData{};
  // The index of the side-chain channel in `inputs`; null when none is
  // connected.
  const std::int32_t* sideChainIndex = nullptr;

  // The object pointer the private data holds. [any thread]
  template <typename T>
  T* privateObject() const noexcept {
    T* object = nullptr;
    static_assert(sizeof(object) <= kPrivateDataBytes);
    std::memcpy(&object, privateData.data(), sizeof(object));
    return object;
  }
};

// A component's render procedure: processes the contexts [first, last).
// [audio thread]
using CRenderProc = void (*)(CRenderContext* const* first, CRenderContext* const* last);

}  // namespace qln
