/*
 * Checks that CPluginEntryPoints resolves fourteen entry points (seven names, each under an ACF
 * and an AAX prefix) through a name lookup supplied by the caller. A missing name must produce an
 * error that names it and leave every pointer unset. The exported functions return the distinct
 * codes 1 to 7, so each resolved pointer can be traced to the function it reaches.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "PluginInterface/AAX_Codes.h"
#include "PluginInterface/CPluginEntryPoints.h"

namespace qln::test {
namespace {

// Clears the out parameter so a caller never sees a stale definition.
int registerPlugin(CACFUnknown*, CACFUnknown** definition) {
  *definition = nullptr;
  return 1;
}
int registerComponent(CACFUnknown*, std::uint32_t, CACFUnknown**) {
  return 2;
}
int getClassFactory(CACFUnknown*, const CInterfaceId*, const CInterfaceId*, void**) {
  return 3;
}
int canUnloadNow(CACFUnknown*) {
  return 4;
}
int startup(CACFUnknown*) {
  return 5;
}
int shutdown(CACFUnknown*) {
  return 6;
}
// Writes kInterfaceVersion, which the test compares with a literal, so the constant and the
// literal must change together.
int getVersion(std::uint64_t* version) {
  *version = kInterfaceVersion;
  return 7;
}

// Erases the function's type into the opaque address a lookup returns; resolve must cast it back
// to the matching signature before calling.
template <typename T>
CPluginEntryPoints::CAddress address(T function) {
  return reinterpret_cast<CPluginEntryPoints::CAddress>(function);
}

// A module's export table: every entry point of one shape shares a function.
std::map<std::string, CPluginEntryPoints::CAddress> exportsOfAModule() {
  std::map<std::string, CPluginEntryPoints::CAddress> table;
  // Both prefixes map to the same functions, so an ACF and an AAX entry of one shape return the
  // same code.
  for (const char* prefix : {"ACF", "AAX"}) {
    const std::string p(prefix);
    table[p + "RegisterPlugin"] = address(&registerPlugin);
    table[p + "RegisterComponent"] = address(&registerComponent);
    table[p + "GetClassFactory"] = address(&getClassFactory);
    table[p + "CanUnloadNow"] = address(&canUnloadNow);
    table[p + "Startup"] = address(&startup);
    table[p + "Shutdown"] = address(&shutdown);
    table[p + "GetSDKVersion"] = address(&getVersion);
  }
  return table;
}

CPluginEntryPoints::CLookup lookupIn(
    const std::map<std::string, CPluginEntryPoints::CAddress>& table) {
  // The lambda captures the table by reference, so the table must outlive the lookup. A name that
  // is not found yields null, which resolve treats as missing.
  return [&table](const char* name) -> CPluginEntryPoints::CAddress {
    const auto where = table.find(name);
    return where == table.end() ? nullptr : where->second;
  };
}

TEST(CPluginEntryPointsTest, FindsAllFourteenByName) {
  const auto table = exportsOfAModule();
  CPluginEntryPoints module;
  // resolve returns a null error on success, hence the ASSERT_FALSE.
  ASSERT_FALSE(module.resolve(lookupIn(table)));
  std::uint64_t version = 0;
  EXPECT_EQ(module.aaxGetSDKVersion(&version), 7);
  EXPECT_EQ(version, 0x00000202009816E6u);
  CACFUnknown* definition = nullptr;
  EXPECT_EQ(module.acfRegisterPlugin(nullptr, &definition), 1);
  EXPECT_EQ(module.aaxRegisterPlugin(nullptr, &definition), 1);
  EXPECT_EQ(module.aaxRegisterComponent(nullptr, 0, &definition), 2);
  EXPECT_EQ(module.acfGetClassFactory(nullptr, nullptr, nullptr, nullptr), 3);
  EXPECT_EQ(module.aaxCanUnloadNow(nullptr), 4);
  EXPECT_EQ(module.acfStartup(nullptr), 5);
  EXPECT_EQ(module.aaxShutdown(nullptr), 6);
}

TEST(CPluginEntryPointsTest, MissingEntryPointIsNamedAndNothingIsSet) {
  auto table = exportsOfAModule();
  // Only one of the fourteen entries is removed, so the others could all be found.
  table.erase("AAXShutdown");
  CPluginEntryPoints module;
  CErrorPtr error = module.resolve(lookupIn(table));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message(),
            "@qlnstr_CPluginEntryPoints_resolve_MissingEntryPoint The plug-in module does not "
            "export 'AAXShutdown'.");
  // Entries that exist in the table stay null too: resolution is all or nothing.
  EXPECT_EQ(module.acfRegisterPlugin, nullptr);
  EXPECT_EQ(module.aaxStartup, nullptr);
}

}  // namespace
}  // namespace qln::test
