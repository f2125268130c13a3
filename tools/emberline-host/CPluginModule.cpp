/*
 * Loads the plug-in module through the platform's dynamic loader, resolves its entry points,
 * starts it and has it register its effects into the host collection. `load` must succeed before
 * anything reads the collection or the effect. A failure at any step leaves what already succeeded
 * for the destructor to undo: it shuts the module down only if start-up succeeded, and closes the
 * library only if it opened. The three platform helpers wrap LoadLibraryA, GetProcAddress and
 * FreeLibrary on Windows, and dlopen, dlsym and dlclose elsewhere.
 */
#include "CPluginModule.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace qln {

CPluginModule::~CPluginModule() {
  // Shutdown has to come before the library closes, because the shutdown entry point is code
  // inside the library.
  if (started) entryPoints.aaxShutdown(&hostCollection);
  if (library != nullptr) closeLibrary(library);
}

CErrorPtr CPluginModule::load(const std::string& path) {
  std::string failure;
  library = openLibrary(path, failure);
  if (library == nullptr) return QLN_ERROR(kMsgLoadFailed, path, failure);
  if (CErrorPtr error =
          entryPoints.resolve([this](const char* name) { return findSymbol(library, name); })) {
    return QLN_ERROR(kMsgLoadFailed, path, error->text());
  }
  if (const int result = entryPoints.aaxStartup(&hostCollection)) {
    return QLN_ERROR(kMsgStartFailed, path, result);
  }
  // Set as soon as start-up succeeds, so that a failed registration below still gets shut down by
  // the destructor.
  started = true;
  CACFUnknown* definition = nullptr;
  if (const int result = entryPoints.aaxRegisterPlugin(&hostCollection, &definition)) {
    return QLN_ERROR(kMsgRegisterFailed, path, result);
  }
  // Only the first effect is used, and effect() dereferences its descriptor, so a module with no
  // effect or with a null descriptor is refused here.
  if (hostCollection.effects().empty() || hostCollection.effects().front().descriptor == nullptr) {
    return QLN_ERROR(kMsgNoEffect, path);
  }
  return nullptr;
}

#if defined(_WIN32)
void* CPluginModule::openLibrary(const std::string& path, std::string& failure) {
  HMODULE handle = LoadLibraryA(path.c_str());
  if (handle == nullptr) failure = "error " + std::to_string(GetLastError());
  return reinterpret_cast<void*>(handle);
}
CPluginEntryPoints::CAddress CPluginModule::findSymbol(void* handle, const char* name) {
  return reinterpret_cast<CPluginEntryPoints::CAddress>(
      GetProcAddress(static_cast<HMODULE>(handle), name));
}
void CPluginModule::closeLibrary(void* handle) {
  FreeLibrary(static_cast<HMODULE>(handle));
}
#else
void* CPluginModule::openLibrary(const std::string& path, std::string& failure) {
  // RTLD_NOW resolves every symbol at load time, so a missing one fails here rather than at its
  // first call; RTLD_LOCAL keeps the module's symbols out of the global namespace.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) failure = dlerror();
  return handle;
}
CPluginEntryPoints::CAddress CPluginModule::findSymbol(void* handle, const char* name) {
  return reinterpret_cast<CPluginEntryPoints::CAddress>(dlsym(handle, name));
}
void CPluginModule::closeLibrary(void* handle) {
  dlclose(handle);
}
#endif

}  // namespace qln
