#pragma once

#include <filesystem>
#include <memory>

#include "Core/CError.h"
#include "Core/CInstanceRoot.h"

namespace qln {
class CAudioParamCollector;
class CObject;
}  // namespace qln

namespace qln::test {

// Creates and initialises the application as the module starts it: the
// product's creator tables and resources, with `dataFolder` as its data
// folder so the user's own is never read. [host main thread]
CErrorPtr startEmberlineApplication(const std::filesystem::path& dataFolder);

// An instance root with the product's plug-in template instantiated as
// "plugin", as the module does for each plug-in instance. [host main thread]
CErrorPtr instantiateEmberlinePlugin(std::unique_ptr<CInstanceRoot>& root, CObject*& plugin);

// The parameter collector of an instantiated plug-in; null when it has none.
// [host main thread]
CAudioParamCollector* pluginCollector(CObject& plugin);

}  // namespace qln::test
