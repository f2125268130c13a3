#pragma once

#include <string>

#include "Core/CError.h"
#include "PluginInterface/CPluginEntryPoints.h"
#include "PluginInterface/Host/CHostCollection.h"
#include "PluginInterface/Host/CHostEffectDescriptor.h"

namespace qln {

// The plug-in module as a host holds it: loaded with the platform's dynamic
// loader, its entry points resolved, started and registered into a
// collection. Every instance made from its effect must be deleted before
// this object is.
class CPluginModule {
 public:
  static constexpr const char* kMsgLoadFailed =
      "@qlnstr_CPluginModule_load_LoadFailed cannot load the module '%1': %2";
  static constexpr const char* kMsgStartFailed =
      "@qlnstr_CPluginModule_load_StartFailed the module '%1' did not start (result %2)";
  static constexpr const char* kMsgRegisterFailed =
      "@qlnstr_CPluginModule_load_RegisterFailed the module '%1' did not register (result %2)";
  static constexpr const char* kMsgNoEffect =
      "@qlnstr_CPluginModule_load_NoEffect the module '%1' describes no effect";

  CPluginModule() = default;
  ~CPluginModule();
  CPluginModule(const CPluginModule&) = delete;
  CPluginModule& operator=(const CPluginModule&) = delete;

  // Where the plug-in's problems go from its start-up on; null hears none.
  // Before load; not owned.
  void setLogSink(CHostLogSink* sink) { hostCollection.setLogSink(sink); }
  CErrorPtr load(const std::string& path);

  // Valid after a successful load.
  const CHostCollection& collection() const { return hostCollection; }
  const CHostEffectDescriptor& effect() const {
    return *hostCollection.effects().front().descriptor;
  }

 private:
  // The platform's loader: the handle, null with `failure` set.
  static void* openLibrary(const std::string& path, std::string& failure);
  static CPluginEntryPoints::CAddress findSymbol(void* library, const char* name);
  static void closeLibrary(void* library);

  CPluginEntryPoints entryPoints;
  CHostCollection hostCollection;
  void* library = nullptr;
  bool started = false;
};

}  // namespace qln
