/*
 * Drives a plug-in instance the way a user at the editor would, through a HeadlessEditor built on
 * the wrapper. The constructor finds the knob parameter and registers this object as a listener
 * for that parameter and for the registry. The ids it gets back serve every later call and are
 * released in the destructor. act() picks one of four actions from the seeded generator, so one
 * seed gives one sequence of draws. It ends with deliver(), so the listeners see the engine's
 * answers before the next action; updates counts the parameter updates delivered.
 */
#pragma once

#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioWrapper.h"
#include "Other/CParamInterfaceParamListener.h"
#include "Other/CParamInterfaceRegistryListener.h"
#include "Other/CParamInterfaceValue.h"
#include "support/HeadlessEditor.h"

namespace qln::test {

// Does what a user does in the editor, through the interface only: turns
// the "V Param" knob (inside undo records), picks programs and factory
// presets, and walks the undo history. [editor thread]
class EditorDriver : public CParamInterfaceParamListener, public CParamInterfaceRegistryListener {
 public:
  static constexpr const char* kKnob = "plugin.modMain.modEmberline.voltage";
  static constexpr const char* kRegistry = "plugin.param-registry";
  static constexpr std::int32_t kPrograms = 8;

  EditorDriver(CAudioWrapper& wrapper, std::uint32_t seed) : editor(wrapper), random(seed) {
    CAudioParam* knob = wrapper.paramCollector().existingParam(kKnob);
    // The knob's element range is read on every knob turn, so a knob without info stops
    // construction here.
    if (!knob || !knob->info()) throw std::runtime_error("no knob parameter");
    knobInfo = knob->info();
    // check() throws on an error, so a refused registration ends the constructor.
    check(editor.client().listenParam(kKnob, *this, knobId));
    check(editor.client().listenRegistry(kRegistry, *this, registryId));
    editor.deliver();
  }
  ~EditorDriver() override {
    // Failures go to report() rather than check(), because an exception leaving a destructor would
    // terminate the program.
    editor.client().unlistenParam(knobId).report();
    editor.client().unlistenRegistry(registryId).report();
  }

  // One user action, chosen at random, and the delivery of what came back.
  void act() {
    CAudioInterfaceClient& client = editor.client();
    // 0 turns the knob, 1 picks a program, 2 activates a factory preset, and any other value walks
    // the undo history.
    switch (random() % 4) {
      case 0: {
        std::uint32_t undo = 0;
        // Opens an undo record whose id `undo` the change below is filed under; it is submitted
        // after the change.
        check(client.createUndoData("V Param", 0, false, undo));
        // Anywhere in the knob's range, as a knob turns.
        const CAudioParamElementInfo& range = knobInfo->elements.front();
        // uniform_real_distribution draws min <= value < max.
        const double value = std::uniform_real_distribution<double>(range.min, range.max)(random);
        check(client.changeParam(knobId, CParamInterfaceValue::ofFloats(*knobInfo, 0, 0, {value}),
                                 undo));
        check(client.submitUndoData(undo));
        break;
      }
      case 1:
        // kPrograms is 8, so the index is 0..7; the same range is used for factory presets.
        check(
            client.setCurrentProgram(registryId, static_cast<std::int32_t>(random() % kPrograms)));
        break;
      case 2:
        check(client.activateFactoryPreset(registryId,
                                           static_cast<std::int32_t>(random() % kPrograms)));
        break;
      default:
        // The history is requested and delivered first, so undoHistoryNames() holds the engine's
        // answer when the position is drawn.
        check(client.requestUndoHistory());
        editor.deliver();
        // The position is 0..size inclusive, so three names give 0..3. The +1 also keeps the
        // modulus non-zero when the history is empty, which leaves only position 0.
        check(client.setUndoHistoryPos(
            static_cast<std::int32_t>(random() % (client.undoHistoryNames().size() + 1))));
        break;
    }
    editor.deliver();
  }

  void onParamInfo(const CAudioParamInfo*, const CParamInterfaceValue*) override {}
  void onParamUpdate(const CParamInterfaceValue&) override { ++updates; }
  void onRegistryUpdate(const CState&) override {}
  CErrorPtr onRegistryData(std::int32_t, CInputStream&) override { return nullptr; }

  long updates = 0;

 private:
  HeadlessEditor editor;
  std::mt19937 random;
  const CAudioParamInfo* knobInfo = nullptr;
  std::uint32_t knobId = 0;
  std::uint32_t registryId = 0;
};

}  // namespace qln::test
