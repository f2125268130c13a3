#include "PluginInterface/CPluginEntryPoints.h"

namespace qln {

namespace {

// Function pointers convert to each other and back unchanged, so an address
// found as CAddress is called through its real type.
template <typename T>
void assign(T& entryPoint, CPluginEntryPoints::CAddress address) {
  entryPoint = reinterpret_cast<T>(address);
}

}  // namespace

CErrorPtr CPluginEntryPoints::resolve(const CLookup& lookup) {
  std::array<CAddress, kEntryPointCount> found{};
  for (std::size_t i = 0; i < kEntryPointCount; ++i) {
    found[i] = lookup(kNames[i]);
    if (found[i] == nullptr) return QLN_ERROR(kMsgMissingEntryPoint, kNames[i]);
  }
  std::size_t next = 0;
  assign(acfRegisterPlugin, found[next++]);
  assign(acfRegisterComponent, found[next++]);
  assign(acfGetClassFactory, found[next++]);
  assign(acfCanUnloadNow, found[next++]);
  assign(acfStartup, found[next++]);
  assign(acfShutdown, found[next++]);
  assign(acfGetSDKVersion, found[next++]);
  assign(aaxRegisterPlugin, found[next++]);
  assign(aaxRegisterComponent, found[next++]);
  assign(aaxGetClassFactory, found[next++]);
  assign(aaxCanUnloadNow, found[next++]);
  assign(aaxStartup, found[next++]);
  assign(aaxShutdown, found[next++]);
  assign(aaxGetSDKVersion, found[next++]);
  return nullptr;
}

}  // namespace qln
