#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>

#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamRegistry.h"
#include "Audio/CAudioWrapper.h"
#include "support/EmberlineApp.h"
#include "support/GraphSetup.h"

namespace qln::bench {

using test::check;

// A binding that ignores every host call.
class CBenchWrapper : public CAudioWrapper {
 public:
  void onHostParamValue(std::int32_t, double) override {}
  void beginHostEdit(std::int32_t) override {}
  void endHostEdit(std::int32_t) override {}
  void requestWindowSize(std::int32_t, std::int32_t) override {}
};

// Once per program. [host main thread]
inline void startApplication() {
  static const bool started = [] {
    // A folder of its own, so the user's application data is never read.
    check(test::startEmberlineApplication(std::filesystem::temp_directory_path() /
                                          "qln-bench-plugin"));
    return true;
  }();
  (void)started;
}

// An instance prepared at `rate` with factory program `program`, at the
// "oversampling" state `oversampling` (1: "1X" .. 4: "8X").
inline std::unique_ptr<CBenchWrapper> makeInstance(double rate, std::int32_t program,
                                                   std::int64_t oversampling, bool bypassed) {
  startApplication();
  auto made = std::make_unique<CBenchWrapper>();
  check(made->init());
  check(made->setSampleRate(rate));
  check(made->prepare());
  check(made->masterRegistry().activateRomPreset(program));
  check(made->hostParam("oversampling")->setValue(0, 0, double(oversampling), nullptr));
  check(made->hostParam("bypass-enable")->setValue(0, 0, bypassed ? 1.0 : 0.0, nullptr));
  return made;
}

}  // namespace qln::bench
