#pragma once

#include <cstdint>

#include "PluginInterface/AAX_CString.h"

namespace qln {

// One automatable parameter of an effect as the host sees it: identified by
// a text, valued 0..1 (normalised). The effect owns it; the host reads it
// through AAX_IEffectParameters and changes it only through
// AAX_IEffectParameters::setParameterNormalizedValue, so the effect hears
// every host change.
class AAX_IParameter {
 public:
  virtual ~AAX_IParameter() = default;

  // Zero-terminated UTF-8, valid while the parameter lives. [any thread]
  virtual const char* identifier() const = 0;
  virtual const char* name() const = 0;

  // [any thread]
  virtual double normalizedValue() const = 0;
  virtual double defaultNormalizedValue() const = 0;
  // Clamped into 0..1. Tells nobody: the plug-in side calls it to mirror an
  // engine change. [any thread]
  virtual void setNormalizedValue(double normalized) = 0;

  // The display text of a normalised value, at most `maxCharacters`
  // characters (no limit when 0 or less); false when it has none.
  // [host main thread]
  virtual bool normalizedToString(double normalized, std::int32_t maxCharacters,
                                  AAX_IString& text) const = 0;
  // The normalised value of a typed text; false, with `normalized` untouched,
  // when the text does not read. [host main thread]
  virtual bool stringToNormalized(const char* text, double& normalized) const = 0;

 protected:
  AAX_IParameter() = default;
  AAX_IParameter(const AAX_IParameter&) = default;
  AAX_IParameter& operator=(const AAX_IParameter&) = default;
};

}  // namespace qln
