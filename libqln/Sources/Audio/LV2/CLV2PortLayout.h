#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qln {

class CAudioExtParam;

// One labelled value of an enumerated control port.
struct CLV2ScalePoint {
  double value = 0.0;
  std::string label;
};

// A control input port for one external parameter, in the plain values a
// user reads (dB, a state's number): what the plug-in description declares
// and what run() reads.
struct CLV2ControlPort {
  // The external name; a valid LV2 symbol.
  std::string symbol;
  // The definition's visual name.
  std::string name;
  double minimum = 0.0;
  double maximum = 1.0;
  double defaultValue = 0.0;
  // Discrete steps: an integer port, with a scale point per step.
  bool integer = false;
  // Two steps.
  bool toggled = false;
  // The converter's unit label ("dB", "Hz", ...); empty for none.
  std::string unit;
  std::vector<CLV2ScalePoint> scalePoints;
};

// Where the ports of an instance with `channels` audio channels each way
// sit: the audio inputs, the audio outputs, one control input per external
// parameter in list order, the latency output, then the free-wheeling input.
class CLV2PortLayout {
 public:
  static constexpr const char* kLatencySymbol = "latency";
  static constexpr const char* kFreewheelSymbol = "freewheel";
  static constexpr const char* kAudioInSymbol = "in_";
  static constexpr const char* kAudioOutSymbol = "out_";

  // The control ports of the external parameters, ranges and defaults from
  // their definitions and converters, defaults at the parameters' current
  // values. [host main thread]
  static std::vector<CLV2ControlPort> describeControls(const std::vector<CAudioExtParam*>& params);

  CLV2PortLayout(std::int32_t channels, std::size_t controls)
      : channelCount(static_cast<std::uint32_t>(channels)),
        controlCount(static_cast<std::uint32_t>(controls)) {}

  std::uint32_t channels() const { return channelCount; }
  std::uint32_t controls() const { return controlCount; }
  std::uint32_t audioIn(std::uint32_t channel) const { return channel; }
  std::uint32_t audioOut(std::uint32_t channel) const { return channelCount + channel; }
  std::uint32_t control(std::uint32_t index) const { return 2 * channelCount + index; }
  std::uint32_t latency() const { return control(controlCount); }
  std::uint32_t freewheel() const { return latency() + 1; }
  std::uint32_t count() const { return freewheel() + 1; }

 private:
  std::uint32_t channelCount;
  std::uint32_t controlCount;
};

}  // namespace qln
