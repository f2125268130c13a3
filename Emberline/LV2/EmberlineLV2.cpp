// The LV2 module's one exported entry point. Each instance holds the
// application from before it is made until after it is gone, so the first
// starts it and the last ends it, on whatever threads the host uses: LV2 has
// no module start-up or shut-down of its own.

#include <lv2/core/lv2.h>

#include <cstdint>
#include <iterator>

#include "Audio/LV2/CAudioWrapperLV2.h"
#include "EmberlineApplication.h"
#include "EmberlineLV2.h"

namespace {

template <std::int32_t Channels>
LV2_Handle instantiate(const LV2_Descriptor*, double rate, const char*,
                       const LV2_Feature* const* features) {
  if (!emberline::holdApplication()) return nullptr;
  LV2_Handle instance = qln::CAudioWrapperLV2::create(Channels, rate, features);
  if (instance == nullptr) emberline::releaseApplication();
  return instance;
}

void cleanup(LV2_Handle instance) {
  qln::CAudioWrapperLV2::destroy(instance);
  emberline::releaseApplication();
}

template <std::size_t Variant>
constexpr LV2_Descriptor descriptorOf() {
  return {emberline::kLV2Variants[Variant].uri,
          &instantiate<emberline::kLV2Variants[Variant].channels>,
          &qln::CAudioWrapperLV2::connectPort,
          &qln::CAudioWrapperLV2::activate,
          &qln::CAudioWrapperLV2::run,
          &qln::CAudioWrapperLV2::deactivate,
          &cleanup,
          &qln::CAudioWrapperLV2::extensionData};
}

constexpr LV2_Descriptor kDescriptors[] = {descriptorOf<0>(), descriptorOf<1>()};
static_assert(std::size(kDescriptors) == std::size(emberline::kLV2Variants));

}  // namespace

// LV2_SYMBOL_EXPORT gives the entry point C linkage.
LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(std::uint32_t index) {
  return index < std::size(kDescriptors) ? &kDescriptors[index] : nullptr;
}
