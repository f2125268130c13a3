// The built bundle as the LV2 tools of other authors see it: the RDF
// validator against the LV2 schemas, the lilv utilities that list, describe
// and run plug-ins, and a second file processor. Their renders must equal
// the host program's render of the same engine with the same settings.

#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <numbers>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "EmberlineLV2.h"
#include "support/SoundFile.h"
#include "support/TempPath.h"

namespace qln::test {
namespace {

namespace fs = std::filesystem;

// The LV2 schemas the distribution installs, which the validator needs to
// know what the bundle's terms mean.
constexpr const char* kSchemaFiles = "/usr/lib/lv2/*.lv2/*.ttl";
constexpr const char* kBundleFiles[] = {"manifest.ttl", "plugins.ttl", "presets.ttl"};

// A control input port as the description should declare it; defaults are
// the values of the "Default" factory program.
struct CExpectedControl {
  const char* symbol;
  double minimum;
  double maximum;
  double defaultValue;
};
constexpr CExpectedControl kControls[] = {
    {"Bypass", 0, 1, 0},    {"Oversmp", 0, 4, 2},   {"Model", 0, 12, 0},    {"Mode", 0, 1, 0},
    {"VParam", -12, 0, -6}, {"IParam", -12, 0, -6}, {"EmphLo", -24, 24, 0}, {"EmphHi", -24, 24, 0},
    {"EQLo", -12, 12, 0},   {"EQHi", -12, 12, 0},   {"OutGain", -12, 12, 0}};
constexpr CExpectedControl kFreewheel = {"freewheel", 0, 1, 0};
constexpr const char* kLatencySymbol = "latency";
// The latency output and the free-wheeling input, after the controls.
constexpr std::size_t kHostPorts = 2;

const std::set<std::string> kPresetNames = {
    "Default",           "Dense Lows", "Vintage Brightness", "Pleasant Grittyness",
    "Swishy Saturation", "Solidify",   "Warm Round Bass",    "Crispy Highs"};

// One control set for a render: the port value the LV2 tools take and the
// display text the host program's --set takes.
struct CControlValue {
  const char* symbol;
  const char* portValue;
  const char* displayText;
};
struct CSetting {
  const char* label;
  std::vector<CControlValue> values;
};
const CSetting kSettings[] = {
    {"12AX7 at -3 dB", {{"Model", "3", "12AX7"}, {"OutGain", "-3", "-3"}}},
    {"8X, low emphasis, level-dependent",
     {{"Oversmp", "4", "8X"}, {"EmphLo", "6", "6"}, {"Mode", "1", "Lvl.dep"}}},
    {"1X, low V, high EQ", {{"Oversmp", "1", "1X"}, {"VParam", "-9", "-9"}, {"EQHi", "4", "4"}}},
};
constexpr const char* kPreset = "Dense Lows";

// Single-precision rounding of a signal near full scale, accumulated over
// the engine's stages; a real difference of the two renders is far larger.
constexpr double kRenderTolerance = 1e-5;
// An output that quiet would make the comparison meaningless.
constexpr double kMinimumOutputPeak = 0.05;

constexpr int kRate = 48000;
constexpr double kSeconds = 1.5;

struct CRun {
  int exitCode = -1;
  std::string output;
};

// Runs `command` in the shell, both streams captured together.
CRun runCommand(const std::string& command) {
  CRun run;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return run;
  std::array<char, BUFSIZ> buffer{};
  std::size_t count = 0;
  while ((count = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) {
    run.output.append(buffer.data(), count);
  }
  const int status = pclose(pipe);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

std::string quoted(const std::string& text) {
  return "'" + text + "'";
}

// A command of an LV2 tool that finds the bundle, and only it, by LV2_PATH.
std::string lv2Command(const std::string& arguments) {
  return "LV2_PATH=" + quoted(fs::path(EMBERLINE_LV2_BUNDLE).parent_path().string()) + " " +
         arguments;
}

::testing::AssertionResult succeeded(const CRun& run) {
  if (run.exitCode == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "exit " << run.exitCode << ":\n" << run.output;
}

// A control or free-wheeling port as lv2info prints it.
struct CListedPort {
  int index = -1;
  std::string minimum;
  std::string maximum;
  std::string defaultValue;
};

// lv2info's "Port N:" blocks by symbol.
std::map<std::string, CListedPort> listedPorts(const std::string& info) {
  std::map<std::string, CListedPort> ports;
  std::istringstream lines(info);
  std::string line;
  CListedPort current;
  const auto field = [&line](const char* name) {
    const std::size_t at = line.find(name);
    if (at == std::string::npos) return std::string();
    const std::size_t value = line.find_first_not_of(' ', at + std::string(name).size());
    return value == std::string::npos ? std::string() : line.substr(value);
  };
  std::string symbol;
  while (std::getline(lines, line)) {
    if (line.rfind("\tPort ", 0) == 0) {
      if (!symbol.empty()) ports[symbol] = current;
      current = CListedPort{};
      current.index = std::stoi(line.substr(std::string("\tPort ").size()));
      symbol.clear();
    } else if (const std::string text = field("Symbol:"); !text.empty()) {
      symbol = text;
    } else if (const std::string minimum = field("Minimum:"); !minimum.empty()) {
      current.minimum = minimum;
    } else if (const std::string maximum = field("Maximum:"); !maximum.empty()) {
      current.maximum = maximum;
    } else if (const std::string defaultValue = field("Default:"); !defaultValue.empty()) {
      current.defaultValue = defaultValue;
    }
  }
  if (!symbol.empty()) ports[symbol] = current;
  return ports;
}

// The names under lv2info's "Presets:" heading, up to the blank line.
std::set<std::string> listedPresets(const std::string& info) {
  std::set<std::string> names;
  const std::size_t heading = info.find("\tPresets:");
  if (heading == std::string::npos) return names;
  std::istringstream lines(info.substr(info.find('\n', heading) + 1));
  std::string line;
  while (std::getline(lines, line)) {
    const std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos) break;
    names.insert(line.substr(start));
  }
  return names;
}

// lv2info prints port values with printf's "%f".
std::string printed(double value) {
  std::array<char, 32> text{};
  std::snprintf(text.data(), text.size(), "%f", value);
  return text.data();
}

void expectRange(const std::map<std::string, CListedPort>& ports, const CExpectedControl& control,
                 std::size_t index) {
  SCOPED_TRACE(control.symbol);
  const auto port = ports.find(control.symbol);
  ASSERT_NE(port, ports.end());
  EXPECT_EQ(port->second.index, static_cast<int>(index));
  EXPECT_EQ(port->second.minimum, printed(control.minimum));
  EXPECT_EQ(port->second.maximum, printed(control.maximum));
  EXPECT_EQ(port->second.defaultValue, printed(control.defaultValue));
}

// Sines at a different pitch per channel, so a swapped channel shows, and a
// decaying noise burst from a fixed linear congruential generator (Numerical
// Recipes' constants) for transients; peaks stay below full scale.
void writeInput(const fs::path& path, int channels) {
  SF_INFO info{};
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  info.channels = channels;
  info.samplerate = kRate;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
  constexpr double kSineLevel = 0.15;
  constexpr double kPitchesHz[] = {110.0, 440.0, 1870.0};
  constexpr double kChannelDetune = 1.25;  // pitch ratio of each channel to the one before
  constexpr double kBurstLevel = 0.3;
  constexpr double kBurstStart = 0.5;  // seconds
  constexpr double kBurstDecayPerSecond = 20.0;
  constexpr std::uint32_t kMultiplier = 1664525u;
  constexpr std::uint32_t kIncrement = 1013904223u;
  constexpr double kToUnit = 1.0 / 2147483648.0;
  std::uint32_t noise = 1;
  const auto frames = static_cast<sf_count_t>(kSeconds * kRate);
  std::vector<double> samples;
  for (sf_count_t frame = 0; frame < frames; ++frame) {
    const double t = static_cast<double>(frame) / kRate;
    double burst = 0.0;
    if (t >= kBurstStart) {
      noise = noise * kMultiplier + kIncrement;
      const double white = static_cast<double>(noise) * kToUnit - 1.0;
      burst = kBurstLevel * std::exp(-kBurstDecayPerSecond * (t - kBurstStart)) * white;
    }
    for (int channel = 0; channel < channels; ++channel) {
      double sum = burst;
      for (const double pitch : kPitchesHz) {
        sum += kSineLevel *
               std::sin(2.0 * std::numbers::pi * pitch * std::pow(kChannelDetune, channel) * t);
      }
      samples.push_back(sum);
    }
  }
  ASSERT_EQ(sf_writef_double(file, samples.data(), frames), frames);
  sf_close(file);
}

// Both renders sample for sample, with the largest difference and where it
// sits; a near-silent render fails, since it would match anything quiet.
::testing::AssertionResult sameRender(const fs::path& toolPath, const fs::path& hostPath) {
  const CSound tool = readSound(toolPath);
  const CSound host = readSound(hostPath);
  if (tool.info.channels != host.info.channels || tool.info.frames != host.info.frames) {
    return ::testing::AssertionFailure()
           << "tool: " << tool.info.channels << " ch, " << tool.info.frames
           << " frames; host: " << host.info.channels << " ch, " << host.info.frames << " frames";
  }
  if (host.samples.empty()) return ::testing::AssertionFailure() << "empty renders";
  double worst = 0.0;
  std::size_t worstAt = 0;
  double peak = 0.0;
  for (std::size_t i = 0; i < host.samples.size(); ++i) {
    const double difference = std::abs(tool.samples[i] - host.samples[i]);
    if (difference > worst) {
      worst = difference;
      worstAt = i;
    }
    peak = std::max(peak, std::abs(host.samples[i]));
  }
  const auto channels = static_cast<std::size_t>(host.info.channels);
  if (worst > kRenderTolerance) {
    return ::testing::AssertionFailure()
           << "largest difference " << worst << " at frame " << worstAt / channels << ", channel "
           << worstAt % channels << " (tool " << tool.samples[worstAt] << ", host "
           << host.samples[worstAt] << ")";
  }
  if (peak < kMinimumOutputPeak) {
    return ::testing::AssertionFailure() << "output peak only " << peak;
  }
  return ::testing::AssertionSuccess() << "largest difference " << worst << ", peak " << peak;
}

class EmberlineLV2ToolsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if constexpr (QLN_SANITIZED != 0) {
      GTEST_SKIP() << "the LV2 tools cannot load a module built with a sanitizer";
    }
    fs::create_directories(folder);
  }
  void TearDown() override { fs::remove_all(folder); }

  std::string path(const std::string& name) const { return quoted((folder / name).string()); }

  // Renders `in` to `out` with emberline-host and `options`.
  ::testing::AssertionResult hostRender(const std::string& in, const std::string& out,
                                        const std::string& options) const {
    return succeeded(runCommand(quoted(EMBERLINE_HOST_PATH) + " render " + path(in) + " " +
                                path(out) + " " + options));
  }

  fs::path folder = uniqueTempPath("qln-lv2tools");
};

std::string hostOptions(const CSetting& setting) {
  std::string options;
  for (const CControlValue& value : setting.values) {
    options += std::string(" --set ") + quoted(std::string(value.symbol) + "=" + value.displayText);
  }
  return options;
}

TEST_F(EmberlineLV2ToolsTest, SordValidateFindsNoErrorAgainstTheLV2Schemas) {
  std::string command = std::string("sord_validate ") + kSchemaFiles;
  for (const char* file : kBundleFiles) {
    const fs::path bundleFile = fs::path(EMBERLINE_LV2_BUNDLE) / file;
    ASSERT_TRUE(fs::exists(bundleFile)) << bundleFile;
    command += " " + quoted(bundleFile.string());
  }
  const CRun run = runCommand(command);
  EXPECT_TRUE(succeeded(run));
  EXPECT_NE(run.output.find("Found 0 errors"), std::string::npos) << run.output;
}

TEST_F(EmberlineLV2ToolsTest, LilvListsBothPluginsWithEveryPortAndPreset) {
  const CRun list = runCommand(lv2Command("lv2ls"));
  ASSERT_TRUE(succeeded(list));
  for (const auto& variant : emberline::kLV2Variants) {
    SCOPED_TRACE(variant.uri);
    EXPECT_NE(list.output.find(std::string(variant.uri) + "\n"), std::string::npos) << list.output;
    const CRun info = runCommand(lv2Command("lv2info " + quoted(variant.uri)));
    ASSERT_TRUE(succeeded(info));
    const auto channels = static_cast<std::size_t>(variant.channels);
    const std::map<std::string, CListedPort> ports = listedPorts(info.output);
    EXPECT_EQ(ports.size(), 2 * channels + std::size(kControls) + kHostPorts) << info.output;
    for (std::size_t channel = 0; channel < channels; ++channel) {
      const std::string number = std::to_string(channel + 1);
      ASSERT_EQ(ports.count("in_" + number), 1u) << number;
      ASSERT_EQ(ports.count("out_" + number), 1u) << number;
      EXPECT_EQ(ports.at("in_" + number).index, static_cast<int>(channel));
      EXPECT_EQ(ports.at("out_" + number).index, static_cast<int>(channels + channel));
    }
    const std::size_t firstControl = 2 * channels;
    for (std::size_t control = 0; control < std::size(kControls); ++control) {
      expectRange(ports, kControls[control], firstControl + control);
    }
    const std::size_t latency = firstControl + std::size(kControls);
    ASSERT_EQ(ports.count(kLatencySymbol), 1u);
    EXPECT_EQ(ports.at(kLatencySymbol).index, static_cast<int>(latency));
    expectRange(ports, kFreewheel, latency + 1);
    EXPECT_NE(info.output.find("Has latency:       yes, reported by port " +
                               std::to_string(latency) + "\n"),
              std::string::npos)
        << info.output;
    EXPECT_EQ(listedPresets(info.output), kPresetNames) << info.output;
  }
}

// lv2apply runs the plug-in one frame at a time, the host program in its
// own blocks: the engine must not care, and the control ports must take
// the values the host's display texts name.
TEST_F(EmberlineLV2ToolsTest, LV2ApplyRendersAsTheHostProgram) {
  for (const auto& variant : emberline::kLV2Variants) {
    SCOPED_TRACE(variant.uri);
    writeInput(folder / "in.wav", variant.channels);
    for (const CSetting& setting : kSettings) {
      SCOPED_TRACE(setting.label);
      // A render left from the setting before must not stand in for a missing one.
      fs::remove(folder / "tool.wav");
      fs::remove(folder / "host.wav");
      std::string controls;
      for (const CControlValue& value : setting.values) {
        controls += std::string(" -c ") + value.symbol + " " + value.portValue;
      }
      ASSERT_TRUE(succeeded(
          runCommand(lv2Command("lv2apply -i " + path("in.wav") + " -o " + path("tool.wav") +
                                controls + " " + quoted(variant.uri)))));
      ASSERT_TRUE(hostRender("in.wav", "host.wav", hostOptions(setting)));
      EXPECT_TRUE(sameRender(folder / "tool.wav", folder / "host.wav"));
    }
  }
}

// lv2file loads a preset through lilv's state API before it activates the
// instance: the program restores at once, and the preset's port values,
// seen first in run(), match what the program holds and change nothing.
// (lv2file connects the control ports only after activate() and offers no
// worker, so values it sets with -p that differ from the program reach the
// engine through the hand-over some milliseconds of wall-clock time later:
// the start of such a render is not compared.)
TEST_F(EmberlineLV2ToolsTest, LV2FileRendersPresetsAsTheHostProgram) {
  constexpr std::int32_t kStereo = 2;
  const auto& stereo =
      *std::find_if(std::begin(emberline::kLV2Variants), std::end(emberline::kLV2Variants),
                    [](const auto& variant) { return variant.channels == kStereo; });
  writeInput(folder / "in.wav", stereo.channels);
  ASSERT_TRUE(succeeded(
      runCommand(lv2Command("lv2file -i " + path("in.wav") + " -o " + path("tool-preset.wav") +
                            " -P " + quoted(kPreset) + " " + quoted(stereo.uri)))));
  ASSERT_TRUE(hostRender("in.wav", "host-preset.wav", std::string("--preset ") + quoted(kPreset)));
  EXPECT_TRUE(sameRender(folder / "tool-preset.wav", folder / "host-preset.wav")) << kPreset;
}

}  // namespace
}  // namespace qln::test
