/*
 * Builds data-node definitions for the resampler test composites. A composite declares the two
 * oversampling parameters, and each resampler child allocates both of them from its composite by
 * name in fixed slots. roundTrip joins the two into an upsample-then-downsample chain under one
 * composite.
 */
#include "support/ResamplerDefinitions.h"

#include "support/GraphSetup.h"

namespace qln::test {
namespace {

constexpr const char* kHostModeParam = "host-oversampling-mode";
constexpr const char* kHostModeMin = "-3";
constexpr const char* kHostModeMax = "3";
constexpr const char* kModeParam = "oversampling";
constexpr const char* kModeMin = "0";
constexpr const char* kModeMax = "4";

}  // namespace

CDataNode realParam(const std::string& name, const char* min, const char* max,
                    const std::string& value) {
  // The bounds and the starting value are passed through as text with one value each, matching
  // element-size 1; the shared real converter interprets them.
  return node("audio:param", name,
              {{"element-size", "1"},
               {"data-type", ""},
               {"is-single-group", "true"},
               {"is-single-element", "true"},
               {"is-persistent", "false"},
               {"is-storable", "false"},
               {"is-global", "false"},
               {"visual-name", ""},
               {"param-registry", ""},
               {"converter", "shared::audio.paramcvt.real"},
               {"min-values", min},
               {"max-values", max},
               {"def-values", value}});
}

CDataNode resampler(const std::string& name, bool up) {
  CDataNode made = node("audio:modResampler", name, {{"is-upsampler", up ? "true" : "false"}});
  // Slot 0 carries the oversampling mode and slot 1 the host mode; both names refer to the
  // parameters that composite() declares.
  made.addChild(node("audio:param-alloc", "mode",
                     {{"param-name", std::string("^") + kModeParam}, {"index", "0"}}));
  made.addChild(node("audio:param-alloc", "host-mode",
                     {{"param-name", std::string("^") + kHostModeParam}, {"index", "1"}}));
  return made;
}

CDataNode composite(const std::string& name, const std::string& mode) {
  CDataNode made = node("audio:process-def", name, {{"is-auto-links", "true"}});
  made.addChild(realParam(kModeParam, kModeMin, kModeMax, mode));
  // Host mode always starts at 0 within -3..3; only the oversampling mode's starting value comes
  // from the caller.
  made.addChild(realParam(kHostModeParam, kHostModeMin, kHostModeMax, "0"));
  return made;
}

CDataNode roundTrip(const std::string& name, const std::string& mode) {
  CDataNode made = composite(name, mode);
  // The upsampler is added before the downsampler, and both read the same two composite
  // parameters.
  made.addChild(resampler("up", true));
  made.addChild(resampler("down", false));
  return made;
}

}  // namespace qln::test
