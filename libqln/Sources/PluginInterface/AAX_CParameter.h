/*
 * Keeps a parameter's real value and converts it to the host's 0..1 scale through the taper
 * delegate and to text through the display delegate. The constructor clones both delegates and
 * constrains the default through the taper before storing it. The current value sits in a
 * lock-free atomic wrapper, so any thread can read or set it.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "PluginInterface/AAX_CParameterValue.h"
#include "PluginInterface/AAX_IDisplayDelegate.h"
#include "PluginInterface/AAX_IParameter.h"
#include "PluginInterface/AAX_ITaperDelegate.h"

namespace qln {

// A parameter holding a real value of type T: the taper maps it to the
// host's normalised value, the display delegate to text. Both delegates are
// cloned, so the caller keeps its own.
template <typename T>
class AAX_CParameter final : public AAX_IParameter {
 public:
  // Members initialise in declaration order, so taperDelegate must stay declared before
  // defaultReal, whose initialiser calls it.
  AAX_CParameter(std::string_view identifier, std::string_view name, T defaultValue,
                 const AAX_ITaperDelegate<T>& taper, const AAX_IDisplayDelegate<T>& display)
      : id(identifier),
        label(name),
        taperDelegate(taper.clone()),
        displayDelegate(display.clone()),
        defaultReal(taperDelegate->constrainRealValue(defaultValue)),
        current(defaultReal) {}

  const char* identifier() const override { return id.c_str(); }
  const char* name() const override { return label.c_str(); }

  double normalizedValue() const override { return taperDelegate->realToNormalized(value()); }
  double defaultNormalizedValue() const override {
    return taperDelegate->realToNormalized(defaultReal);
  }
  // The taper may round: with a linear taper 0..10 and Precision 1, 0.26 gives 2.6, stored as 3,
  // so normalizedValue then reads 0.3.
  void setNormalizedValue(double normalized) override {
    current.set(taperDelegate->normalizedToReal(normalized));
  }

  bool normalizedToString(double normalized, std::int32_t maxCharacters,
                          AAX_IString& text) const override {
    return displayDelegate->valueToString(taperDelegate->normalizedToReal(normalized),
                                          maxCharacters, text);
  }
  bool stringToNormalized(const char* text, double& normalized) const override {
    if (text == nullptr) return false;
    T real{};
    // The typed value is not constrained here; realToNormalized constrains it, so text beyond the
    // range gives 0 or 1.
    if (!displayDelegate->stringToValue(text, real)) return false;
    normalized = taperDelegate->realToNormalized(real);
    return true;
  }

  // ---- Plug-in side [any thread] ----
  T value() const { return current.get(); }
  // Constrained by the taper.
  void setValue(T real) { current.set(taperDelegate->constrainRealValue(real)); }
  T defaultValue() const { return defaultReal; }

 private:
  std::string id;
  std::string label;
  std::unique_ptr<AAX_ITaperDelegate<T>> taperDelegate;
  std::unique_ptr<AAX_IDisplayDelegate<T>> displayDelegate;
  T defaultReal;
  AAX_CParameterValue<T> current;
};

}  // namespace qln
