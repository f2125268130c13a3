// The plug-in module's exported entry points. The application object lives
// from the first start-up (or registration) to the last shut-down that finds
// no instance left, so a host can load, use and unload the module
// repeatedly, from any thread.

#include <atomic>
#include <cstdint>

#include "Audio/AAX/CAudioWrapperAAX.h"
#include "EmberlineApplication.h"
#include "PluginInterface/AAX_Codes.h"
#include "PluginInterface/AAX_ICollection.h"
#include "PluginInterface/CACFUnknown.h"
#include "PluginInterface/CPluginEntryPoints.h"
#include "PluginInterface/CPluginLogForwarder.h"

namespace {

// The host context start-up handed over, kept until shut-down.
std::atomic<qln::CACFUnknown*> hostContext{nullptr};
// Hands the host the problems logged between start-up and shut-down, when
// the host asks for them.
qln::CPluginLogForwarder logForwarder;

}  // namespace

extern "C" {

// Rejects a null out-pointer first, then clears it, so that every later failure leaves the host
// holding no definition. The host context must supply the collection interface. The wrapper
// describes the plug-in into that collection, and the collection's plug-in definition interface is
// what goes back to the host.
QLN_PLUGIN_EXPORT int AAXRegisterPlugin(qln::CACFUnknown* context,
                                        qln::CACFUnknown** pluginDefinition) {
  if (pluginDefinition == nullptr) return qln::kResultMissingObject;
  *pluginDefinition = nullptr;
  void* found = nullptr;
  if (context == nullptr ||
      context->queryInterface(qln::kInterfaceIdCollection, &found) != qln::kResultNoError) {
    return qln::kResultMissingObject;
  }
  // This takes no hold. The application stays up until a releaseApplication or
  // stopApplicationWhenUnused call finds no hold and no instance root left.
  if (!emberline::startApplication()) return qln::kResultMissingObject;
  auto* collection = static_cast<qln::AAX_ICollection*>(found);
  // A nonzero result from describe goes back to the host unchanged.
  if (const int result = qln::CAudioWrapperAAX::describe(*collection)) return result;
  void* definition = nullptr;
  if (collection->queryInterface(qln::kInterfaceIdPluginDefinition, &definition) !=
      qln::kResultNoError) {
    return qln::kResultMissingObject;
  }
  *pluginDefinition = static_cast<qln::CACFUnknown*>(definition);
  return qln::kResultNoError;
}

// Offers no components: it clears the out-pointer when one is given and reports success.
QLN_PLUGIN_EXPORT int AAXRegisterComponent(qln::CACFUnknown*, std::uint32_t,
                                           qln::CACFUnknown** component) {
  if (component != nullptr) *component = nullptr;
  return qln::kResultNoError;
}

// Offers no class factory: it clears the out-pointer when one is given and always answers
// kResultSerialisationFailed.
QLN_PLUGIN_EXPORT int AAXGetClassFactory(qln::CACFUnknown*, const qln::CInterfaceId*,
                                         const qln::CInterfaceId*, void** factory) {
  if (factory != nullptr) *factory = nullptr;
  return qln::kResultSerialisationFailed;
}

// Counts only live instance roots. A hold taken by AAXStartup alone does not keep the module
// reported as in use.
QLN_PLUGIN_EXPORT int AAXCanUnloadNow(qln::CACFUnknown*) {
  return emberline::hasLiveInstances() ? qln::kResultModuleInUse : qln::kResultNoError;
}

// The context and the log forwarder are set before the hold is taken, so an error reported while
// the application starts falls between start-up and shut-down. Each successful call takes one hold
// for the matching shutdown to give back.
QLN_PLUGIN_EXPORT int AAXStartup(qln::CACFUnknown* context) {
  hostContext = context;
  logForwarder.attach(context);
  return emberline::holdApplication() ? qln::kResultNoError : qln::kResultMissingObject;
}

// Gives back the start-up hold, ending the application when no instance root is left.
// releaseApplication ignores a release with no hold outstanding, so an unmatched shutdown cannot
// drive the count below zero.
QLN_PLUGIN_EXPORT int AAXShutdown(qln::CACFUnknown*) {
  hostContext = nullptr;
  emberline::releaseApplication();
  logForwarder.detach();
  return qln::kResultNoError;
}

QLN_PLUGIN_EXPORT int AAXGetSDKVersion(std::uint64_t* version) {
  // A null out-pointer is refused rather than written through.
  if (version == nullptr) return qln::kResultInvalidArgument;
  *version = qln::kInterfaceVersion;
  return qln::kResultNoError;
}

// Each ACF entry point below forwards its arguments unchanged to the AAX one of the same role, so
// both names behave alike.
QLN_PLUGIN_EXPORT int ACFRegisterPlugin(qln::CACFUnknown* context,
                                        qln::CACFUnknown** pluginDefinition) {
  return AAXRegisterPlugin(context, pluginDefinition);
}

QLN_PLUGIN_EXPORT int ACFRegisterComponent(qln::CACFUnknown* context, std::uint32_t index,
                                           qln::CACFUnknown** component) {
  return AAXRegisterComponent(context, index, component);
}

QLN_PLUGIN_EXPORT int ACFGetClassFactory(qln::CACFUnknown* context,
                                         const qln::CInterfaceId* classId,
                                         const qln::CInterfaceId* interfaceId, void** factory) {
  return AAXGetClassFactory(context, classId, interfaceId, factory);
}

QLN_PLUGIN_EXPORT int ACFCanUnloadNow(qln::CACFUnknown* context) {
  return AAXCanUnloadNow(context);
}

QLN_PLUGIN_EXPORT int ACFStartup(qln::CACFUnknown* context) {
  return AAXStartup(context);
}

QLN_PLUGIN_EXPORT int ACFShutdown(qln::CACFUnknown* context) {
  return AAXShutdown(context);
}

QLN_PLUGIN_EXPORT int ACFGetSDKVersion(std::uint64_t* version) {
  return AAXGetSDKVersion(version);
}

}  // extern "C"
