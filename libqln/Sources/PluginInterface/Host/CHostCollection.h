#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "PluginInterface/AAX_ICollection.h"
#include "PluginInterface/CHostLogSink.h"
#include "PluginInterface/Host/CHostEffectDescriptor.h"

namespace qln {

// The host's collection, handed to the module's register entry point as
// the host context: records every effect, the manufacturer, the package
// names and version the module describes.
class CHostCollection : public AAX_ICollection {
 public:
  struct CEffect {
    std::string id;
    const CHostEffectDescriptor* descriptor = nullptr;
  };

  CHostCollection() = default;
  CHostCollection(const CHostCollection&) = delete;
  CHostCollection& operator=(const CHostCollection&) = delete;

  // Answers kInterfaceIdCollection (AAX_ICollection*) and
  // kInterfaceIdPluginDefinition (CACFUnknown*) with itself, and
  // kInterfaceIdHostLogSink (CHostLogSink*) with the sink, when one is set.
  int queryInterface(const CInterfaceId& id, void** object) override;
  AAX_IEffectDescriptor* newDescriptor() override;
  // kResultInvalidArgument for an empty or repeated identifier or a
  // descriptor not from newDescriptor.
  int addEffect(const char* effectId, AAX_IEffectDescriptor* descriptor) override;
  int setManufacturerName(const char* name) override;
  // kResultInvalidArgument for a null or empty name.
  int addPackageName(const char* name) override;
  int setPackageVersion(std::uint32_t version) override;

  // Where the plug-in's problems go; null (the default) hears none. Set
  // before the module starts; not owned. [host main thread]
  void setLogSink(CHostLogSink* sink) { logSink = sink; }

  // In the order added.
  const std::vector<CEffect>& effects() const { return added; }
  // Null when no effect has that identifier.
  const CHostEffectDescriptor* findEffect(std::string_view id) const;
  const std::string& manufacturer() const { return manufacturerName; }
  const std::vector<std::string>& packageNames() const { return packages; }
  std::uint32_t packageVersion() const { return version; }

 private:
  std::vector<std::unique_ptr<CHostEffectDescriptor>> descriptors;
  std::vector<CEffect> added;
  std::string manufacturerName;
  std::vector<std::string> packages;
  std::uint32_t version = 0;
  CHostLogSink* logSink = nullptr;
};

}  // namespace qln
