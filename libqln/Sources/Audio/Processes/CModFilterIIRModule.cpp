/*
 * Designs filter sections from the definition's generator array for the slot values and runs them
 * in a CDSPFilterIIR. updateParams designs, passPort reports whether any section runs, and process
 * filters.
 */
#include "Audio/Processes/CModFilterIIRModule.h"

#include <algorithm>
#include <cmath>

#include "Audio/Filters/CAudioFilterGenArray.h"
#include "Audio/Processes/CModFilterIIRDef.h"
#include "Core/CSafeRound.h"

namespace qln {

namespace {

// An unbound `index` picks item 0, the bypass of the product's arrays.
constexpr double kFallbackIndex = 0.0;

// A zero a0 leaves the section undefined; CDSPFilterIIR would drop it.
bool isUsable(const CAudioFilterSection& section) {
  // Every coefficient must be finite and a0 nonzero; one bad section rejects the whole design.
  return section.a0 != 0.0 && std::isfinite(section.b0) && std::isfinite(section.b1) &&
         std::isfinite(section.b2) && std::isfinite(section.a0) && std::isfinite(section.a1) &&
         std::isfinite(section.a2);
}

}  // namespace

CErrorPtr CModFilterIIRModule::init(const CAudioProcessDefBase& definition) {
  QLN_TRY(CAudioModule::init(definition));
  const auto* own = dynamic_cast<const CModFilterIIRDef*>(&definition);
  genArray = own ? own->genArray() : nullptr;
  return nullptr;
}

void CModFilterIIRModule::prepare(const CAudioModuleSetup& setup) {
  CAudioModule::prepare(setup);
  // Only the history is cleared; the sections stay until updateParams replaces them.
  filter.reset();
}

void CModFilterIIRModule::updateParams() {
  CAudioFilterSectionList sections;
  // A rejected design becomes an empty list, which stops filtering instead of keeping unusable
  // sections.
  if (!design(sections)) sections.clear();
  filter.setSections(sections);
}

bool CModFilterIIRModule::design(CAudioFilterSectionList& sections) const noexcept {
  // With no array, an empty list counts as success and the input passes.
  if (!genArray) return true;
  const CAudioFilterGenParams defaults;
  const double rate = setup().sampleRate;
  CAudioFilterGenParams params;
  // Example: at 48 kHz the cap is 0.49 x 48000 = 23520 Hz, so a `freq` of 30000 is designed at
  // 23520.
  params.freq = std::min(slotValue(slot(kSlotFreq), defaults.freq), kMaxDesignFraction * rate);
  params.gain = slotValue(slot(kSlotGain), defaults.gain);
  params.bw = slotValue(slot(kSlotBw), defaults.bw);
  // Indices round half away from zero.
  const auto index = CSafeRound::toInt<std::int32_t>(slotValue(slot(kSlotIndex), kFallbackIndex));
  if (!genArray->generate(index, params, rate, sections)) return false;
  return std::all_of(sections.begin(), sections.end(), isUsable);
}

std::int32_t CModFilterIIRModule::passPort() const noexcept {
  return filter.sectionCount() == 0 ? 0 : kNoPassPort;
}

void CModFilterIIRModule::process(const CAudioModuleIO& io) noexcept {
  filter.process(io.inputs[0], io.output, io.count);
}

}  // namespace qln
