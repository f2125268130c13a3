/*
 * Builds the Turtle text of an LV2 bundle and writes it as three files. manifest() lists each
 * plug-in with its binary, and each preset under each plug-in. plugins() declares the project and
 * the state property, then each plug-in with its ports in CLV2PortLayout order. presets() gives
 * each plug-in's presets as control values plus base64 state bytes. presetUri() keeps the preset
 * URIs in manifest and presets the same. number(), literal() and uriRef() format the terms that
 * all three use.
 */
#include "Audio/LV2/CLV2BundleWriter.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "Audio/LV2/CAudioWrapperLV2.h"

namespace qln {
namespace {

// Each of the three documents starts with these, so each one parses on its own.
constexpr const char* kPrefixes =
    "@prefix atom: <http://lv2plug.in/ns/ext/atom#> .\n"
    "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
    "@prefix foaf: <http://xmlns.com/foaf/0.1/> .\n"
    "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
    "@prefix pprops: <http://lv2plug.in/ns/ext/port-props#> .\n"
    "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
    "@prefix rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
    "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
    "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
    "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
    "@prefix urid: <http://lv2plug.in/ns/ext/urid#> .\n"
    "@prefix work: <http://lv2plug.in/ns/ext/worker#> .\n"
    "@prefix xsd: <http://www.w3.org/2001/XMLSchema#> .\n\n";

// The converters' unit labels that the LV2 units vocabulary names.
const std::map<std::string, std::string, std::less<>>& unitTerms() {
  // Built on first use. A unit label missing from this map, the empty label included, adds no
  // units:unit line to the port.
  static const std::map<std::string, std::string, std::less<>> kTerms = {
      {"dB", "units:db"}, {"Hz", "units:hz"}, {"ms", "units:ms"},
      {"s", "units:s"},   {"%", "units:pc"},  {"Oct", "units:oct"}};
  return kTerms;
}

// number() tries 1 to 9 significant digits; nine decimal digits are always enough for a float to
// read back exactly.
constexpr int kMinDigits = 1;
constexpr int kMaxDigits = 9;
// base64() turns each 3 input bytes into 4 output characters of 6 bits each.
constexpr std::size_t kBase64Group = 3;
constexpr std::size_t kBase64Chars = 4;
constexpr unsigned kBase64Bits = 6;
constexpr unsigned kBase64Mask = 0x3F;
constexpr unsigned kByteBits = 8;

// A Turtle decimal or double, as short as reads back as the same port value
// (ports carry floats).
std::string number(double value) {
  std::array<char, 40> text{};
  const auto port = static_cast<float>(value);
  // The loop keeps the first digit count whose text parses back to the same float. For example,
  // 0.1 stops at "0.1", while a value that never matches ends with the 9-digit text.
  for (int digits = kMinDigits; digits <= kMaxDigits; ++digits) {
    std::snprintf(text.data(), text.size(), "%.*g", digits, value);
    // The comparison is between floats, not doubles, so digits that a port could not hold are
    // never written.
    if (static_cast<float>(std::strtod(text.data(), nullptr)) == port) break;
  }
  std::string written(text.data());
  // Without a dot or an exponent, Turtle would read the text as an integer. So "2" becomes "2.0",
  // and "1e+10" stays as it is.
  if (written.find_first_of(".e") == std::string::npos) written += ".0";
  return written;
}

// Quotes and backslashes get a backslash in front, and a newline becomes the two characters \n.
// Every other character is copied unchanged.
std::string literal(std::string_view text) {
  std::string quoted = "\"";
  for (const char character : text) {
    if (character == '"' || character == '\\') quoted += '\\';
    if (character == '\n') {
      quoted += "\\n";
      continue;
    }
    quoted += character;
  }
  return quoted + "\"";
}

// The URI goes between angle brackets as it is, with no escaping.
std::string uriRef(std::string_view uri) {
  return "<" + std::string(uri) + ">";
}

void writeAudioPort(std::ostream& out, std::uint32_t index, bool input, std::uint32_t channel) {
  // Channels are counted from 1 in the symbol and the name, so channel 0 gets the symbol prefix
  // followed by "1" and the name "In 1".
  const std::string symbol =
      std::string(input ? CLV2PortLayout::kAudioInSymbol : CLV2PortLayout::kAudioOutSymbol) +
      std::to_string(channel + 1);
  out << "    [\n      a lv2:AudioPort , " << (input ? "lv2:InputPort" : "lv2:OutputPort")
      << " ;\n      lv2:index " << index << " ;\n      lv2:symbol " << literal(symbol)
      << " ;\n      lv2:name " << literal((input ? "In " : "Out ") + std::to_string(channel + 1))
      << "\n    ]";
}

void writeControlPort(std::ostream& out, std::uint32_t index, const CLV2ControlPort& port) {
  out << "    [\n      a lv2:InputPort , lv2:ControlPort ;\n      lv2:index " << index
      << " ;\n      lv2:symbol " << literal(port.symbol) << " ;\n      lv2:name "
      << literal(port.name) << " ;\n";
  // Integer ports write whole numbers rounded half away from zero (2.5 gives 3); other ports use
  // number().
  const auto value = [&port](double plain) {
    return port.integer ? std::to_string(std::lround(plain)) : number(plain);
  };
  out << "      lv2:default " << value(port.defaultValue) << " ;\n      lv2:minimum "
      << value(port.minimum) << " ;\n      lv2:maximum " << value(port.maximum);
  // A discrete port is either toggled or an enumeration. Only these ports list scale points, one
  // per step that describe() found.
  if (port.integer) {
    out << " ;\n      lv2:portProperty lv2:integer , "
        << (port.toggled ? "lv2:toggled" : "lv2:enumeration");
    for (const CLV2ScalePoint& point : port.scalePoints) {
      out << " ;\n      lv2:scalePoint [ rdfs:label " << literal(point.label) << " ; rdf:value "
          << std::lround(point.value) << " ]";
    }
  }
  const auto unit = unitTerms().find(port.unit);
  if (unit != unitTerms().end()) out << " ;\n      units:unit " << unit->second;
  out << "\n    ]";
}

// Writes the latency output and then the free-wheeling input at the last two indices. The second
// one has no trailing comma, because writePlugin ends the port list with " .".
void writeHostPorts(std::ostream& out, const CLV2PortLayout& layout) {
  out << "    [\n      a lv2:OutputPort , lv2:ControlPort ;\n      lv2:index " << layout.latency()
      << " ;\n      lv2:symbol " << literal(CLV2PortLayout::kLatencySymbol)
      << " ;\n      lv2:name \"Latency\" ;\n      lv2:designation lv2:latency ;\n"
      << "      lv2:portProperty lv2:reportsLatency , lv2:integer ;\n"
      << "      units:unit units:frame\n    ] ,\n";
  out << "    [\n      a lv2:InputPort , lv2:ControlPort ;\n      lv2:index " << layout.freewheel()
      << " ;\n      lv2:symbol " << literal(CLV2PortLayout::kFreewheelSymbol)
      << " ;\n      lv2:name \"Free-wheeling\" ;\n      lv2:designation lv2:freeWheeling ;\n"
      << "      lv2:default 0 ;\n      lv2:minimum 0 ;\n      lv2:maximum 1 ;\n"
      << "      lv2:portProperty lv2:toggled , lv2:integer , pprops:notOnGUI\n    ]";
}

void writePlugin(std::ostream& out, const CLV2Bundle& bundle, const CLV2PluginInfo& plugin) {
  // Every plug-in gets the same controls and only its own channel count. For example, 2 channels
  // and 3 controls put the audio inputs at 0–1, the outputs at 2–3, the controls at 4–6, latency
  // at 7 and free-wheeling at 8.
  const CLV2PortLayout layout(plugin.channels, bundle.controls.size());
  out << uriRef(plugin.uri) << "\n  a lv2:Plugin , " << bundle.pluginClass << " ;\n"
      << "  lv2:project " << uriRef(bundle.projectUri) << " ;\n"
      << "  doap:name " << literal(plugin.name) << " ;\n"
      << "  lv2:minorVersion " << bundle.minorVersion << " ;\n"
      << "  lv2:microVersion " << bundle.microVersion << " ;\n"
      << "  lv2:optionalFeature urid:map , work:schedule , lv2:hardRTCapable ;\n"
      << "  lv2:extensionData state:interface , work:interface ;\n"
      << "  lv2:port\n";
  // Every port written before the host ports is followed by " ,"; the host ports close the list.
  for (std::uint32_t channel = 0; channel < layout.channels(); ++channel) {
    writeAudioPort(out, layout.audioIn(channel), true, channel);
    out << " ,\n";
  }
  for (std::uint32_t channel = 0; channel < layout.channels(); ++channel) {
    writeAudioPort(out, layout.audioOut(channel), false, channel);
    out << " ,\n";
  }
  for (std::uint32_t index = 0; index < layout.controls(); ++index) {
    writeControlPort(out, layout.control(index), bundle.controls[index]);
    out << " ,\n";
  }
  writeHostPorts(out, layout);
  out << " .\n\n";
}

}  // namespace

// Indices count from 0, so the first preset is the plug-in URI followed by "/preset/0".
std::string CLV2BundleWriter::presetUri(const CLV2PluginInfo& plugin, std::size_t index) {
  return plugin.uri + "/preset/" + std::to_string(index);
}

std::string CLV2BundleWriter::manifest(const CLV2Bundle& bundle) {
  std::ostringstream out;
  out << kPrefixes;
  for (const CLV2PluginInfo& plugin : bundle.plugins) {
    // rdfs:seeAlso sends hosts to plugins.ttl for the ports; the manifest only holds what is
    // needed to find the binary.
    out << uriRef(plugin.uri) << "\n  a lv2:Plugin ;\n  lv2:binary " << uriRef(bundle.binary)
        << " ;\n  rdfs:seeAlso " << uriRef(kPluginsFile) << " .\n\n";
    // Each preset is listed once under each plug-in, with the same label, and its full data lives
    // in presets.ttl.
    for (std::size_t index = 0; index < bundle.presets.size(); ++index) {
      out << uriRef(presetUri(plugin, index)) << "\n  a pset:Preset ;\n  lv2:appliesTo "
          << uriRef(plugin.uri) << " ;\n  rdfs:label " << literal(bundle.presets[index].label)
          << " ;\n  rdfs:seeAlso " << uriRef(kPresetsFile) << " .\n\n";
    }
  }
  return out.str();
}

std::string CLV2BundleWriter::plugins(const CLV2Bundle& bundle) {
  std::ostringstream out;
  out << kPrefixes;
  out << uriRef(bundle.projectUri) << "\n  a doap:Project ;\n  doap:name "
      << literal(bundle.projectName) << " ;\n  doap:maintainer [ foaf:name "
      << literal(bundle.vendor) << " ] .\n\n";
  // The state property is declared once for the whole bundle, ahead of the plug-ins whose presets
  // store their state under it.
  out << uriRef(CAudioWrapperLV2::kStateKey) << "\n  a rdf:Property ;\n"
      << "  rdfs:label \"Program\" ;\n"
      << "  rdfs:comment \"The current program, as the compressed program chunk.\" .\n\n";
  for (const CLV2PluginInfo& plugin : bundle.plugins) writePlugin(out, bundle, plugin);
  return out.str();
}

std::string CLV2BundleWriter::presets(const CLV2Bundle& bundle) {
  std::ostringstream out;
  out << kPrefixes;
  for (const CLV2PluginInfo& plugin : bundle.plugins) {
    for (std::size_t index = 0; index < bundle.presets.size(); ++index) {
      const CLV2Preset& preset = bundle.presets[index];
      out << uriRef(presetUri(plugin, index)) << "\n  a pset:Preset ;\n  lv2:appliesTo "
          << uriRef(plugin.uri) << " ;\n  rdfs:label " << literal(preset.label) << " ;\n"
          << "  lv2:port\n";
      // preset.values is read by control index, so it must hold at least one value per control.
      // The last port ends with " ;" because state:state follows it.
      for (std::size_t control = 0; control < bundle.controls.size(); ++control) {
        out << "    [ lv2:symbol " << literal(bundle.controls[control].symbol) << " ; pset:value "
            << number(preset.values[control]) << " ]"
            << (control + 1 < bundle.controls.size() ? " ,\n" : " ;\n");
      }
      // The state bytes are stored as a base64 literal typed xsd:base64Binary, under the same key
      // that the wrapper uses.
      out << "  state:state [\n    " << uriRef(CAudioWrapperLV2::kStateKey) << " "
          << literal(base64(preset.state)) << "^^xsd:base64Binary\n  ] .\n\n";
    }
  }
  return out.str();
}

std::string CLV2BundleWriter::base64(std::span<const std::uint8_t> bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string encoded;
  for (std::size_t at = 0; at < bytes.size(); at += kBase64Group) {
    // available is 3 except in a last, short group. An empty span gives an empty string.
    const std::size_t available = std::min(kBase64Group, bytes.size() - at);
    std::uint32_t group = 0;
    for (std::size_t index = 0; index < kBase64Group; ++index) {
      // Missing bytes are filled with zeros so that the 6-bit shifts below stay aligned.
      group = (group << kByteBits) | (index < available ? bytes[at + index] : 0u);
    }
    for (std::size_t index = 0; index < kBase64Chars; ++index) {
      // The shifts are 18, 12, 6 and 0, which take the characters from the high bits down.
      const unsigned shift = kBase64Bits * static_cast<unsigned>(kBase64Chars - 1 - index);
      // With one byte left, only characters 0 and 1 are encoded and "==" follows. With two bytes,
      // three characters and one "=" are written.
      encoded += index <= available ? kAlphabet[(group >> shift) & kBase64Mask] : '=';
    }
  }
  return encoded;
}

CErrorPtr CLV2BundleWriter::write(const CLV2Bundle& bundle, std::string_view folder) {
  // All three texts are built before any file is opened.
  const std::pair<const char*, std::string> files[] = {{kManifestFile, manifest(bundle)},
                                                       {kPluginsFile, plugins(bundle)},
                                                       {kPresetsFile, presets(bundle)}};
  for (const auto& [fileName, text] : files) {
    const std::string path = std::string(folder) + "/" + fileName;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // The stream is closed before it is checked, so an error while flushing also counts as a
    // failure, as does a failure to open. A failure returns at once, and files written before it
    // stay as they are.
    out.close();
    if (!out) return QLN_ERROR(kMsgWriteFailed, path);
  }
  return nullptr;
}

}  // namespace qln
