/*
 * Describes external parameters as LV2 control ports. describe() reads each parameter's range,
 * default, unit and whether it is discrete through its converter. describeControls() then appends
 * the symbol to any name that two or more ports share.
 */
#include "Audio/LV2/CLV2PortLayout.h"

#include <cmath>
#include <map>

#include "Audio/CAudioExtParam.h"

namespace qln {
namespace {

constexpr double kNormMin = 0.0;
constexpr double kNormMax = 1.0;
constexpr std::size_t kToggleSteps = 2;

CLV2ControlPort describe(const CAudioExtParam& param) {
  CLV2ControlPort port;
  port.symbol = param.extName();
  port.name = param.visualName().empty() ? param.extName() : param.visualName();
  const double atMin = param.normalizedToPlain(kNormMin);
  const double atMax = param.normalizedToPlain(kNormMax);
  // The converter may map normalized 0 to the larger plain value, so the two ends are ordered
  // here.
  port.minimum = std::min(atMin, atMax);
  port.maximum = std::max(atMin, atMax);
  port.defaultValue = param.normalizedToPlain(param.currentNormalized());
  port.unit = param.unitLabel();
  port.integer = param.isDiscrete();
  if (!port.integer) return port;
  port.defaultValue = std::round(port.defaultValue);
  // Scale points are whole steps from the rounded minimum up to the maximum, each labelled by the
  // parameter's own text. For example, a range of 0 to 2 gives three points and an enumeration.
  for (double step = std::round(port.minimum); step <= port.maximum; step += 1.0) {
    port.scalePoints.push_back({step, param.normalizedToText(param.plainToNormalized(step))});
  }
  // A range of 0 to 1 gives a toggled port; a range of 1 to 2 also has two steps but stays an
  // enumeration.
  port.toggled = port.scalePoints.size() == kToggleSteps && port.minimum == 0.0;
  return port;
}

}  // namespace

// Two external parameters may show elements of one parameter (the low and
// high emphasis): their visual names then carry the external names too.
std::vector<CLV2ControlPort> CLV2PortLayout::describeControls(
    const std::vector<CAudioExtParam*>& params) {
  std::vector<CLV2ControlPort> ports;
  // The first pass counts each name. The second pass turns every name used twice or more into
  // "name (symbol)".
  std::map<std::string, std::size_t> nameUses;
  for (const CAudioExtParam* param : params) {
    ports.push_back(describe(*param));
    ++nameUses[ports.back().name];
  }
  for (CLV2ControlPort& port : ports) {
    if (nameUses[port.name] > 1) port.name += " (" + port.symbol + ")";
  }
  return ports;
}

}  // namespace qln
