#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "Core/CError.h"
#include "PluginInterface/CACFUnknown.h"

// Marks a function the module exports.
#if defined(_WIN32)
#define QLN_PLUGIN_EXPORT __declspec(dllexport)
#else
#define QLN_PLUGIN_EXPORT __attribute__((visibility("default")))
#endif

namespace qln {

// The module's exported functions, with C linkage, looked up by name. Each
// ACF function does what its AAX twin does. All return kResult... codes.
// [host main thread]
extern "C" {
// Describes the module's effects into the collection that `hostContext`
// answers kInterfaceIdCollection with, then sets `pluginDefinition` to what
// that collection answers kInterfaceIdPluginDefinition with.
using AAXRegisterPluginFn = int (*)(CACFUnknown* hostContext, CACFUnknown** pluginDefinition);
// Sets `component` to component `index`'s object, or null.
using AAXRegisterComponentFn = int (*)(CACFUnknown* hostContext, std::uint32_t index,
                                       CACFUnknown** component);
// Sets `factory` to the class factory of `classId` seen as `interfaceId`, or null.
using AAXGetClassFactoryFn = int (*)(CACFUnknown* hostContext, const CInterfaceId* classId,
                                     const CInterfaceId* interfaceId, void** factory);
// kResultNoError when the module may be unloaded.
using AAXCanUnloadNowFn = int (*)(CACFUnknown* hostContext);
// Before and after every other call; the module keeps `hostContext` between
// the two.
using AAXStartupFn = int (*)(CACFUnknown* hostContext);
using AAXShutdownFn = int (*)(CACFUnknown* hostContext);
// Stores the interface version the module was built for (kInterfaceVersion).
using AAXGetSDKVersionFn = int (*)(std::uint64_t* version);

using ACFRegisterPluginFn = AAXRegisterPluginFn;
using ACFRegisterComponentFn = AAXRegisterComponentFn;
using ACFGetClassFactoryFn = AAXGetClassFactoryFn;
using ACFCanUnloadNowFn = AAXCanUnloadNowFn;
using ACFStartupFn = AAXStartupFn;
using ACFShutdownFn = AAXShutdownFn;
using ACFGetSDKVersionFn = AAXGetSDKVersionFn;
}

// The fourteen entry points of a loaded module, found through the host's
// dynamic loader.
class CPluginEntryPoints {
 public:
  static constexpr std::size_t kEntryPointCount = 14;
  // In the order of the members below.
  static constexpr std::array<const char*, kEntryPointCount> kNames = {
      "ACFRegisterPlugin",    "ACFRegisterComponent", "ACFGetClassFactory", "ACFCanUnloadNow",
      "ACFStartup",           "ACFShutdown",          "ACFGetSDKVersion",   "AAXRegisterPlugin",
      "AAXRegisterComponent", "AAXGetClassFactory",   "AAXCanUnloadNow",    "AAXStartup",
      "AAXShutdown",          "AAXGetSDKVersion"};

  static constexpr const char* kMsgMissingEntryPoint =
      "@qlnstr_CPluginEntryPoints_resolve_MissingEntryPoint The plug-in module does not export "
      "'%1'.";

  // Any function's address; the loader's lookup converts what it finds to it.
  using CAddress = void (*)();
  // The address of the exported function `name`; null when there is none.
  using CLookup = std::function<CAddress(const char* name)>;

  // Looks every entry point up; the first one missing fails with
  // kMsgMissingEntryPoint and leaves the members as they were.
  CErrorPtr resolve(const CLookup& lookup);

  ACFRegisterPluginFn acfRegisterPlugin = nullptr;
  ACFRegisterComponentFn acfRegisterComponent = nullptr;
  ACFGetClassFactoryFn acfGetClassFactory = nullptr;
  ACFCanUnloadNowFn acfCanUnloadNow = nullptr;
  ACFStartupFn acfStartup = nullptr;
  ACFShutdownFn acfShutdown = nullptr;
  ACFGetSDKVersionFn acfGetSDKVersion = nullptr;
  AAXRegisterPluginFn aaxRegisterPlugin = nullptr;
  AAXRegisterComponentFn aaxRegisterComponent = nullptr;
  AAXGetClassFactoryFn aaxGetClassFactory = nullptr;
  AAXCanUnloadNowFn aaxCanUnloadNow = nullptr;
  AAXStartupFn aaxStartup = nullptr;
  AAXShutdownFn aaxShutdown = nullptr;
  AAXGetSDKVersionFn aaxGetSDKVersion = nullptr;
};

}  // namespace qln
