#pragma once

#include <cstdint>
#include <memory>
#include <type_traits>

#include "Audio/CAudioModule.h"
#include "Audio/CAudioProcessTerminalBase.h"

namespace qln {

// A terminal over the module class `Module` (derived from CAudioModule; see
// there for what it supplies). The module's process, passPort and latency
// are called directly, without a virtual call per module.
template <class Module>
class CAudioProcessTerminal : public CAudioProcessTerminalBase {
  static_assert(std::is_base_of_v<CAudioModule, Module>, "modules derive from CAudioModule");

 public:
  std::int32_t paramSlotCount() const override { return Module::kParamSlotCount; }

  // The module heard now at (channel, copy). [host main thread], or between blocks.
  Module& module(std::int32_t channel, std::int32_t copy) {
    return static_cast<Module&>(activeModule(channel, copy));
  }

 protected:
  void createModules(std::int32_t count) override {
    modules = std::make_unique<Module[]>(static_cast<std::size_t>(count));
  }
  CAudioModule& moduleAt(std::int32_t index) noexcept override {
    return modules[static_cast<std::size_t>(index)];
  }
  void runModule(std::int32_t index, const CAudioModuleIO& io) noexcept override {
    modules[static_cast<std::size_t>(index)].process(io);
  }
  std::int32_t modulePassPort(std::int32_t index,
                              const CAudioModuleIO& io) const noexcept override {
    const Module& running = modules[static_cast<std::size_t>(index)];
    if constexpr (kPassReadsBlock) {
      return running.passPort(io);
    } else {
      return running.passPort();
    }
  }
  std::int32_t moduleLatency(std::int32_t index) const noexcept override {
    return modules[static_cast<std::size_t>(index)].latency();
  }
  std::int32_t moduleMaxLatency(std::int32_t index) const noexcept override {
    return modules[static_cast<std::size_t>(index)].maxLatency();
  }

 private:
  // The module chooses its pass port from the block's inputs.
  static constexpr bool kPassReadsBlock =
      requires(const Module& candidate, const CAudioModuleIO& io) {
    candidate.passPort(io);
  };

  std::unique_ptr<Module[]> modules;
};

}  // namespace qln
