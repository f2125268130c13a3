#pragma once

#include <gtest/gtest.h>
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/state/state.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "Audio/LV2/CAudioWrapperLV2.h"
#include "support/UridMap.h"

namespace qln::test {

using CLilvNode = std::unique_ptr<LilvNode, decltype(&lilv_node_free)>;

// The built bundle as a host finds it: a world that knows this bundle only,
// with the classes and properties a host asks the ports about.
class CLilvHost {
 public:
  CLilvHost() {
    const std::string folder = std::string(EMBERLINE_LV2_BUNDLE) + "/";
    const CLilvNode bundle(lilv_new_file_uri(world, nullptr, folder.c_str()), &lilv_node_free);
    lilv_world_load_bundle(world, bundle.get());
  }
  CLilvHost(const CLilvHost&) = delete;
  CLilvHost& operator=(const CLilvHost&) = delete;

  // Null when the bundle does not describe `pluginUri`.
  const LilvPlugin* plugin(const char* pluginUri) const {
    const CLilvNode node = uri(pluginUri);
    return lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), node.get());
  }
  CLilvNode uri(const char* text) const { return {lilv_new_uri(world, text), &lilv_node_free}; }

  // Freed after the nodes below.
  const std::unique_ptr<LilvWorld, decltype(&lilv_world_free)> owner{lilv_world_new(),
                                                                     &lilv_world_free};
  LilvWorld* const world = owner.get();
  const CLilvNode audioPort = uri(LV2_CORE__AudioPort);
  const CLilvNode inputPort = uri(LV2_CORE__InputPort);
  const CLilvNode outputPort = uri(LV2_CORE__OutputPort);
  const CLilvNode integer = uri(LV2_CORE__integer);
  const CLilvNode latency = uri(LV2_CORE__latency);
};

// A control input as the plug-in's description gives it.
struct CLilvControl {
  std::uint32_t index = 0;
  std::string symbol;
  float minimum = 0.0f;
  float maximum = 0.0f;
  float defaultValue = 0.0f;
  bool integer = false;
};

// One instance as a host drives it: every port connected to a buffer of the
// host's, control inputs at their defaults, audio buffers of `maxBlock`
// frames.
class CLilvInstance {
 public:
  CLilvInstance(const CLilvHost& host, const LilvPlugin* plugin, double rate, UridMap& urids,
                std::uint32_t maxBlock)
      : description(plugin),
        floatType(urids.id(LV2_ATOM__Float)),
        instance(lilv_plugin_instantiate(plugin, rate, urids.list())) {
    const std::uint32_t count = lilv_plugin_get_num_ports(plugin);
    ports.assign(count, 0.0f);
    // Each buffer's address goes to the plug-in: no reallocation after.
    inputs.reserve(count);
    outputs.reserve(count);
    std::vector<float> minimum(count), maximum(count), defaults(count);
    lilv_plugin_get_port_ranges_float(plugin, minimum.data(), maximum.data(), defaults.data());
    for (std::uint32_t index = 0; index < count; ++index) {
      const LilvPort* port = lilv_plugin_get_port_by_index(plugin, index);
      if (lilv_port_is_a(plugin, port, host.audioPort.get())) {
        const bool input = lilv_port_is_a(plugin, port, host.inputPort.get());
        auto& buffers = input ? inputs : outputs;
        buffers.emplace_back(maxBlock, 0.0f);
        connect(index, buffers.back().data());
        continue;
      }
      connect(index, &ports[index]);
      if (!lilv_port_is_a(plugin, port, host.inputPort.get())) continue;
      ports[index] = defaults[index];
      controls.push_back({index, lilv_node_as_string(lilv_port_get_symbol(plugin, port)),
                          minimum[index], maximum[index], defaults[index],
                          lilv_port_has_property(plugin, port, host.integer.get())});
    }
    const LilvPort* latencyPort =
        lilv_plugin_get_port_by_designation(plugin, host.outputPort.get(), host.latency.get());
    if (latencyPort != nullptr) latencyIndex = lilv_port_get_index(plugin, latencyPort);
  }
  ~CLilvInstance() {
    if (instance == nullptr) return;
    if (active) lilv_instance_deactivate(instance);
    lilv_instance_free(instance);
  }
  CLilvInstance(const CLilvInstance&) = delete;
  CLilvInstance& operator=(const CLilvInstance&) = delete;

  // An instance with a latency port and the state interface.
  bool valid() const {
    return instance != nullptr && latencyIndex < ports.size() && stateInterface() != nullptr;
  }
  void activate() {
    lilv_instance_activate(instance);
    active = true;
  }
  void run(std::uint32_t frames) { lilv_instance_run(instance, frames); }

  // The value of the control port `symbol`; fails the test when there is none.
  float& control(const std::string& symbol) {
    for (const CLilvControl& c : controls) {
      if (c.symbol == symbol) return ports[c.index];
    }
    ADD_FAILURE() << "no control port " << symbol;
    return spare;
  }
  void setDefaults() {
    for (const CLilvControl& c : controls) ports[c.index] = c.defaultValue;
  }
  float latency() const { return ports[latencyIndex]; }
  // Every port's float by index; zero for the audio ports.
  const std::vector<float>& portValues() const { return ports; }

  // The program chunk, from the state interface's save.
  std::vector<std::uint8_t> chunk(UridMap& urids) {
    CCapture captured{urids.id(CAudioWrapperLV2::kStateKey), {}, false};
    const LV2_State_Status status =
        stateInterface()->save(lilv_instance_get_handle(instance), &CLilvInstance::capture,
                               &captured, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, urids.list());
    EXPECT_EQ(status, LV2_STATE_SUCCESS);
    EXPECT_TRUE(captured.found) << "no program property saved";
    return captured.bytes;
  }
  // Restores `bytes` as the program property, declared of type `type`.
  LV2_State_Status restoreChunk(UridMap& urids, const std::vector<std::uint8_t>& bytes,
                                LV2_URID type) {
    COffer offered{urids.id(CAudioWrapperLV2::kStateKey), type, bytes};
    return stateInterface()->restore(lilv_instance_get_handle(instance), &CLilvInstance::offer,
                                     &offered, 0, urids.list());
  }

  // lilv's port value callbacks; `user` is the instance.
  static const void* portValue(const char* symbol, void* user, std::uint32_t* size,
                               std::uint32_t* type) {
    auto& self = *static_cast<CLilvInstance*>(user);
    *size = sizeof(float);
    *type = self.floatType;
    return &self.control(symbol);
  }
  static void setPortValue(const char* symbol, void* user, const void* value, std::uint32_t size,
                           std::uint32_t type) {
    auto& self = *static_cast<CLilvInstance*>(user);
    if (size != sizeof(float) || type != self.floatType) {
      ADD_FAILURE() << symbol << " restored as a value of type " << type;
      return;
    }
    std::memcpy(&self.control(symbol), value, sizeof(float));
  }

  const LilvPlugin* const description;
  const LV2_URID floatType;
  LilvInstance* const instance;
  std::vector<CLilvControl> controls;
  std::vector<std::vector<float>> inputs;
  std::vector<std::vector<float>> outputs;

 private:
  struct CCapture {
    LV2_URID key;
    std::vector<std::uint8_t> bytes;
    bool found;
  };
  struct COffer {
    LV2_URID key;
    LV2_URID type;
    const std::vector<std::uint8_t>& bytes;
  };

  static LV2_State_Status capture(LV2_State_Handle handle, std::uint32_t key, const void* value,
                                  std::size_t size, std::uint32_t, std::uint32_t) {
    auto& into = *static_cast<CCapture*>(handle);
    if (key != into.key) return LV2_STATE_SUCCESS;
    const auto* bytes = static_cast<const std::uint8_t*>(value);
    into.bytes.assign(bytes, bytes + size);
    into.found = true;
    return LV2_STATE_SUCCESS;
  }
  static const void* offer(LV2_State_Handle handle, std::uint32_t key, std::size_t* size,
                           std::uint32_t* type, std::uint32_t* flags) {
    const auto& from = *static_cast<const COffer*>(handle);
    if (key != from.key) return nullptr;
    *size = from.bytes.size();
    *type = from.type;
    *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
    // An empty property is still there: null would say it is missing.
    static constexpr std::uint8_t kNothing = 0;
    return from.bytes.empty() ? &kNothing : from.bytes.data();
  }

  void connect(std::uint32_t index, void* data) {
    if (instance != nullptr) lilv_instance_connect_port(instance, index, data);
  }
  const LV2_State_Interface* stateInterface() const {
    return static_cast<const LV2_State_Interface*>(
        lilv_instance_get_extension_data(instance, LV2_STATE__interface));
  }

  std::vector<float> ports;
  std::uint32_t latencyIndex = std::numeric_limits<std::uint32_t>::max();
  bool active = false;
  float spare = 0.0f;
};

}  // namespace qln::test
