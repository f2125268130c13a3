#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "PluginInterface/AAX_Codes.h"
#include "PluginInterface/AAX_IEffectParameters.h"
#include "PluginInterface/AAX_IParameter.h"
#include "PluginInterface/CPluginEntryPoints.h"
#include "PluginInterface/CRenderContext.h"
#include "PluginInterface/Host/CHostChunk.h"
#include "PluginInterface/Host/CHostCollection.h"
#include "PluginInterface/Host/CHostController.h"

namespace qln::test {

// The built module as a host sees it: loaded with the dynamic loader, its
// entry points resolved, started and registered into a collection.
class CModuleHost {
 public:
  CModuleHost() : handle(dlopen(EMBERLINE_MODULE_PATH, RTLD_NOW | RTLD_LOCAL)) {}
  ~CModuleHost() { unload(); }
  CModuleHost(const CModuleHost&) = delete;
  CModuleHost& operator=(const CModuleHost&) = delete;

  // Resolves, starts and registers; the failure as text, empty on success.
  std::string start() {
    if (handle == nullptr) return dlerror();
    if (CErrorPtr error = entryPoints.resolve([this](const char* name) {
          return reinterpret_cast<CPluginEntryPoints::CAddress>(dlsym(handle, name));
        })) {
      return error->message();
    }
    if (const int result = entryPoints.aaxStartup(&collection)) {
      return "start-up: " + std::to_string(result);
    }
    started = true;
    CACFUnknown* definition = nullptr;
    if (const int result = entryPoints.aaxRegisterPlugin(&collection, &definition)) {
      return "registration: " + std::to_string(result);
    }
    if (definition != &collection) return "registration returned another definition";
    return {};
  }
  // Shuts down and unloads; the module must be free of instances by then.
  void unload() {
    if (started) entryPoints.aaxShutdown(&collection);
    started = false;
    if (handle != nullptr) dlclose(handle);
    handle = nullptr;
  }

  const CHostEffectDescriptor& effect() const { return *collection.effects().at(0).descriptor; }
  void* library() const { return handle; }

  CPluginEntryPoints entryPoints;
  CHostCollection collection;

 private:
  void* handle;
  bool started = false;
};

// One instance of the module's effect on a stereo component at 48 kHz,
// rendered in blocks of a sine as a host would.
class CModuleInstance {
 public:
  static constexpr double kRate = 48000.0;
  static constexpr std::int32_t kBlock = 256;
  static constexpr std::size_t kChannels = 2;

  explicit CModuleInstance(const CHostEffectDescriptor& effect)
      : controller(kRate, kStemFormatStereo, kStemFormatStereo),
        instance(effect.effectParametersCreator()()),
        component(effect.findComponent(kStemFormatStereo, kStemFormatStereo)) {}

  // The failure as text, empty on success.
  std::string initialize() {
    if (component == nullptr) return "no stereo component";
    if (const int result = instance->initialize(&controller)) {
      return "initialise: " + std::to_string(result);
    }
    if (const int result = instance->initializePrivateData(context.privateData.data(),
                                                           CRenderContext::kPrivateDataBytes)) {
      return "private data: " + std::to_string(result);
    }
    for (std::size_t channel = 0; channel < kChannels; ++channel) {
      in[channel].assign(kBlock, 0.0f);
      out[channel].assign(kBlock, 0.0f);
      inPointers[channel] = in[channel].data();
      outPointers[channel] = out[channel].data();
    }
    context.inputs = inPointers.data();
    context.outputs = outPointers.data();
    context.blockLength = &kBlock;
    context.sampleRate = &kRate;
    return {};
  }

  // One block of a 440 Hz sine at half scale, then the host's idle time;
  // channel 0 carries `replacement` instead at sample `replacedAt` (counted
  // from the first block).
  void render(std::int64_t replacedAt = -1, float replacement = 0.0f) {
    constexpr double kFrequency = 440.0;
    for (std::int32_t i = 0; i < kBlock; ++i) {
      const auto sample = static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * kFrequency *
                                                            static_cast<double>(position) / kRate));
      in[0][static_cast<std::size_t>(i)] = position == replacedAt ? replacement : sample;
      in[1][static_cast<std::size_t>(i)] = sample;
      ++position;
    }
    CRenderContext* const contexts[] = {&context};
    component->render(contexts, contexts + 1);
    instance->idle();
  }

  // Sets a parameter from typed text through its display delegate.
  int setText(const char* identifier, const char* text) {
    const AAX_IParameter* parameter = instance->findParameter(identifier);
    if (parameter == nullptr) return kResultUnknownParameter;
    double normalized = 0.0;
    if (!parameter->stringToNormalized(text, normalized)) return kResultInvalidArgument;
    return instance->setParameterNormalizedValue(identifier, normalized);
  }
  std::string text(const char* identifier) const {
    const AAX_IParameter* parameter = instance->findParameter(identifier);
    AAX_CString shown;
    if (parameter == nullptr ||
        !parameter->normalizedToString(parameter->normalizedValue(), 0, shown)) {
      return "<none>";
    }
    return std::string(shown.view());
  }

  // The state chunk as a host saves it: size, then the chunk.
  CHostChunk saveChunk() {
    std::uint32_t size = 0;
    EXPECT_EQ(instance->getChunkSize(kChunkId, size), kResultNoError);
    CHostChunk chunk(size);
    EXPECT_EQ(instance->getChunk(kChunkId, chunk.record()), kResultNoError);
    return chunk;
  }
  bool isActive(const CHostChunk& chunk) {
    bool equal = false;
    EXPECT_EQ(instance->compareActiveChunk(chunk.record(), equal), kResultNoError);
    return equal;
  }

  static constexpr std::uint32_t kChunkId = 1;

  CHostController controller;
  std::unique_ptr<AAX_IEffectParameters> instance;
  const CHostEffectDescriptor::CComponent* component;
  CRenderContext context;
  std::array<std::vector<float>, kChannels> in;
  std::array<std::vector<float>, kChannels> out;
  std::array<const float*, kChannels> inPointers{};
  std::array<float*, kChannels> outPointers{};
  std::int64_t position = 0;
};

}  // namespace qln::test
