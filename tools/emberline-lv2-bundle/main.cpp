// Writes the Turtle files of the LV2 bundle from the compiled definitions:
// the ports of the external parameters with their ranges, defaults and
// state names, and the factory programs as presets, with the state chunk an
// instance saves for each. Runs at build time.
//
// Usage: emberline-lv2-bundle FOLDER

#include <cstdio>
#include <memory>
#include <string>

#include "Audio/CAudioExtParam.h"
#include "Audio/CAudioPresetBank.h"
#include "Audio/LV2/CAudioWrapperLV2.h"
#include "Audio/LV2/CLV2BundleWriter.h"
#include "Core/CWriteSeqBuffer.h"
#include "EmberlineApplication.h"
#include "EmberlineLV2.h"

namespace {

// Any rate: the description does not depend on it.
constexpr double kDescriptionRate = 48000.0;
constexpr std::int32_t kDescriptionChannels = 2;

qln::CErrorPtr readPreset(qln::CAudioWrapperLV2& wrapper, std::int32_t program,
                          qln::CLV2Preset& preset) {
  QLN_TRY(wrapper.masterRegistry().activateRomPreset(program));
  for (const qln::CAudioExtParam* param : wrapper.extParams()) {
    preset.values.push_back(param->normalizedToPlain(param->currentNormalized()));
  }
  qln::CWriteSeqBuffer stream;
  QLN_TRY(wrapper.getState(stream, true, false));
  stream.copyTo(preset.state);
  return nullptr;
}

qln::CErrorPtr describe(qln::CAudioWrapperLV2& wrapper, qln::CLV2Bundle& bundle) {
  bundle.binary = emberline::kLV2Binary;
  bundle.pluginClass = emberline::kLV2PluginClass;
  bundle.projectUri = emberline::kLV2ProjectUri;
  bundle.projectName = wrapper.pluginName();
  bundle.vendor = wrapper.vendorName();
  bundle.minorVersion = wrapper.version().minor;
  bundle.microVersion = wrapper.version().micro;
  for (const emberline::CLV2Variant& variant : emberline::kLV2Variants) {
    bundle.plugins.push_back(
        {variant.uri, wrapper.pluginName() + variant.nameSuffix, variant.channels});
  }
  bundle.controls = qln::CLV2PortLayout::describeControls(wrapper.extParams());
  const qln::CAudioPresetBank factory = wrapper.masterRegistry().factoryBank();
  for (std::size_t program = 0; program < factory.presets().size(); ++program) {
    qln::CLV2Preset preset;
    preset.label = std::string(factory.presets()[program].displayName());
    QLN_TRY(readPreset(wrapper, static_cast<std::int32_t>(program), preset));
    bundle.presets.push_back(std::move(preset));
  }
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: emberline-lv2-bundle FOLDER\n");
    return 2;
  }
  if (!emberline::startApplication(emberline::CLogTarget::kNone)) return 1;
  qln::CLV2Bundle bundle;
  qln::CErrorPtr error;
  {
    const std::unique_ptr<qln::CAudioWrapperLV2> wrapper(static_cast<qln::CAudioWrapperLV2*>(
        qln::CAudioWrapperLV2::create(kDescriptionChannels, kDescriptionRate, nullptr)));
    if (wrapper == nullptr) return 1;
    error = describe(*wrapper, bundle);
  }
  if (!error) error = qln::CLV2BundleWriter::write(bundle, argv[1]);
  emberline::stopApplicationWhenUnused();
  if (error) {
    std::fprintf(stderr, "emberline-lv2-bundle: %s\n", error->message().c_str());
    return 1;
  }
  return 0;
}
