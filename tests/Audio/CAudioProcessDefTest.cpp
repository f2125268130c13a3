/*
 * Tests how definition nodes are read and checked: the attributes common to process definitions,
 * the ends of links, the bypass-state conditions and the module slot indices. Each test builds a
 * CDataNode tree with the fixture helpers. It then hands the tree to define, which gives back the
 * object that was made, or to tryDefine, which gives back a CErrorPtr that is null on success.
 * Successful results are cast to their concrete definition type and read through accessors.
 * Refused ones are compared by their exact message text, and sometimes by context.
 */
#include <gtest/gtest.h>

#include "Audio/CAudioParamAllocDef.h"
#include "Audio/CAudioProcessBypassStateDef.h"
#include "Audio/CAudioProcessDef.h"
#include "Audio/CAudioProcessLinkDef.h"
#include "support/GraphFixture.h"

namespace qln::test {
namespace {

// Adds defineWith, so that link and bypass tests get a composite with two known siblings to name
// in their link ends.
class CAudioProcessDefTest : public GraphFixture {
 protected:
  // A composite "audio.<name>" with two children "modA", "modKoren" and `extra`.
  CErrorPtr defineWith(const std::string& name, std::vector<CDataNode> extra,
                       CObject** made = nullptr) {
    // The two children, "modA" and "modKoren", are the only sibling names a link can resolve; the
    // link tests use "modB" because it is not one of them.
    CDataNode composite = node("audio:process-def", name);
    composite.addChild(node("audio:modNode", "modA"));
    composite.addChild(node("audio:modNode", "modKoren"));
    // `extra` is taken by value, so its nodes can be moved into the composite without touching the
    // caller's vector.
    for (CDataNode& more : extra) composite.addChild(std::move(more));
    // When the definition succeeds, the error is null and `made`, if given, points to the new
    // CAudioProcessDef.
    return tryDefine(composite, made);
  }
};

// A definition with no attributes must read back empty strings, false flags, zero shift and id,
// sum combining and a 0.0001 crossfade; the "full" node sets every attribute to a non-default
// value.
TEST_F(CAudioProcessDefTest, CommonAttributesTakeTheirDefaultsAndValues) {
  const auto& plain =
      dynamic_cast<const CAudioProcessDefBase&>(define(node("audio:process-def", "plain")));
  EXPECT_EQ(plain.stackParam(), "");
  EXPECT_EQ(plain.multibandFreqParam(), "");
  EXPECT_EQ(plain.multibandCountParam(), "");
  EXPECT_FALSE(plain.isStacked() || plain.isSmoothUpdate() || plain.isMultiband() ||
               plain.isTerminalWhole() || plain.isChannelStack() || plain.isPrototype() ||
               plain.isOutOfOrder() || plain.isCompInput());
  EXPECT_EQ(plain.stackIndexShift(), 0);
  EXPECT_EQ(plain.bypassStateId(), 0);
  EXPECT_EQ(plain.inputComboMode(), CAudioProcessDefBase::kComboModeSum);
  EXPECT_EQ(plain.xfadeLength(), 0.0001);
  // isAutoLinks is read through CAudioProcessDef rather than the base class, which is why a second
  // cast is needed here.
  EXPECT_FALSE(dynamic_cast<const CAudioProcessDef&>(plain).isAutoLinks());

  const auto& full =
      dynamic_cast<const CAudioProcessDef&>(define(node("audio:process-def", "full",
                                                        {{"multiband-freq-param", "f"},
                                                         {"multiband-count-param", "n"},
                                                         {"stack-param", "^count"},
                                                         {"is-stacked", "true"},
                                                         {"is-smooth-update", "true"},
                                                         {"stack-index-shift", "2"},
                                                         {"is-multiband", "true"},
                                                         {"is-terminal-whole", "true"},
                                                         {"is-channel-stack", "true"},
                                                         {"is-prototype", "true"},
                                                         {"is-outoforder", "true"},
                                                         {"bypass-state-id", "-1"},
                                                         {"is-comp-input", "true"},
                                                         {"input-combo-mode", "max"},
                                                         {"xfade-length", "0.015"},
                                                         {"is-auto-links", "true"}})));
  EXPECT_EQ(full.multibandFreqParam(), "f");
  EXPECT_EQ(full.multibandCountParam(), "n");
  EXPECT_EQ(full.stackParam(), "^count");
  EXPECT_TRUE(full.isStacked() && full.isSmoothUpdate() && full.isMultiband() &&
              full.isTerminalWhole() && full.isChannelStack() && full.isPrototype() &&
              full.isOutOfOrder() && full.isCompInput() && full.isAutoLinks());
  EXPECT_EQ(full.stackIndexShift(), 2);
  // Unlike stack-index-shift, bypass-state-id accepts a negative value.
  EXPECT_EQ(full.bypassStateId(), -1);
  EXPECT_EQ(full.inputComboMode(), CAudioProcessDefBase::kComboModeMaximum);
  EXPECT_EQ(full.xfadeLength(), 0.015);
}

// Per these cases, any crossfade length below 0.0001 is read back as 0.0001: "0", "0.00005" and
// "-1" all store 0.0001, while "0.001" is kept as it is. An empty combo mode falls back to sum.
// The "audio:modNode" tag shows that the base class reads these attributes for module nodes too.
TEST_F(CAudioProcessDefTest, ComboModeAndCrossfadeLengthReadings) {
  struct {
    const char* combo;
    CAudioProcessDefBase::CInputComboMode mode;
    const char* xfade;
    double stored;
  } const kCases[] = {
      {"avg", CAudioProcessDefBase::kComboModeAverage, "0", 0.0001},
      {"max", CAudioProcessDefBase::kComboModeMaximum, "0.00005", 0.0001},
      {"sum", CAudioProcessDefBase::kComboModeSum, "0.001", 0.001},
      {"", CAudioProcessDefBase::kComboModeSum, "-1", 0.0001},
  };
  // Gives each definition its own name, from n0 to n3.
  int serial = 0;
  for (const auto& c : kCases) {
    // Labels any failure with the combo string; in the last case that label is empty.
    SCOPED_TRACE(c.combo);
    const auto& def = dynamic_cast<const CAudioProcessDefBase&>(
        define(node("audio:modNode", "n" + std::to_string(serial++),
                    {{"input-combo-mode", c.combo}, {"xfade-length", c.xfade}})));
    EXPECT_EQ(def.inputComboMode(), c.mode);
    EXPECT_EQ(def.xfadeLength(), c.stored);
  }
}

// "0" and "3" read back as whole numbers. "-1" and "x" are refused with a message that quotes the
// raw attribute text.
TEST_F(CAudioProcessDefTest, StackIndexShiftMustBeAWholeNumberOfAtLeastZero) {
  for (const char* good : {"0", "3"}) {
    const auto& def = dynamic_cast<const CAudioProcessDefBase&>(
        define(node("audio:modNode", std::string("ok") + good, {{"stack-index-shift", good}})));
    EXPECT_EQ(def.stackIndexShift(), std::stoi(good));
  }
  for (const char* bad : {"-1", "x"}) {
    SCOPED_TRACE(bad);
    CErrorPtr error =
        tryDefine(node("audio:modNode", std::string("bad") + bad, {{"stack-index-shift", bad}}));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message(), std::string("@qlnstr_CAudioProcessDefBase_init_"
                                            "InvalidStackIndexShift Invalid stack index shift "
                                            "value '") +
                                    bad + "' specified.");
    // The context is "audio." followed by the node's name, for example "audio.bad-1".
    EXPECT_EQ(error->context(), std::string("audio.bad") + bad);
  }
}

// An end is written "process/port". "*" stands for the enclosing composite and reads back as an
// empty process name, a missing port reads as 0, and spaces around either part are trimmed, so "
// modA / 2 " gives modA and port 2.
TEST_F(CAudioProcessDefTest, LinkEndsNameSiblingsPortsAndTheEnclosingProcess) {
  struct {
    const char* src;
    const char* dst;
    CAudioProcessLinkDef::CEnd from;
    CAudioProcessLinkDef::CEnd to;
  } const kCases[] = {
      {"*", "*", {"", 0}, {"", 0}},
      {"*/1", "modKoren/1", {"", 1}, {"modKoren", 1}},
      {"modA", "modKoren/12", {"modA", 0}, {"modKoren", 12}},
      {" modA / 2 ", "*/3", {"modA", 2}, {"", 3}},
  };
  int serial = 0;
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.src) + " -> " + c.dst);
    CObject* made = nullptr;
    // ASSERT_FALSE on the returned error means the link was accepted.
    ASSERT_FALSE(defineWith("ends" + std::to_string(serial++), {link(c.src, c.dst)}, &made));
    const auto& def = dynamic_cast<const CAudioProcessDef&>(*made);
    ASSERT_EQ(def.links().size(), 1u);
    // links() is keyed by state, so with one link its first entry is that link.
    const CAudioProcessLinkDef& read = *def.links().begin()->second;
    EXPECT_EQ(read.source().process, c.from.process);
    EXPECT_EQ(read.source().port, c.from.port);
    EXPECT_EQ(read.destination().process, c.to.process);
    EXPECT_EQ(read.destination().port, c.to.port);
    // A link with no state-id attribute has state -1 and no bypass states.
    EXPECT_EQ(read.stateId(), -1);
    EXPECT_TRUE(read.bypassStateIds().empty());
  }
}

// The cases cover a missing src or dst, a name that is not a sibling, an empty name before the
// slash, and ports that are not whole numbers of at least zero (x, -1, an empty port, 1.5). They
// also cover bad state identifiers. In the bypass list "33 3x", the message quotes only the first
// bad token, "3x".
TEST_F(CAudioProcessDefTest, BrokenLinksAreRefusedWithTheirMessages) {
  struct {
    CAttrs attrs;
    std::string message;
  } const kCases[] = {
      {{{"dst", "modA"}}, "@qlnstr_CAudioProcessLinkDef_init_NoSrc No 'src' attribute defined."},
      {{{"src", "modA"}}, "@qlnstr_CAudioProcessLinkDef_init_NoDst No 'dst' attribute defined."},
      {{{"src", "modB"}, {"dst", "modA"}},
       "@qlnstr_CAudioProcessLinkDef_init_SrcNameError Invalid process in the 'src' attribute "
       "value 'modB' specified."},
      {{{"src", "modA"}, {"dst", "/1"}},
       "@qlnstr_CAudioProcessLinkDef_init_DstNameError Invalid process in the 'dst' attribute "
       "value '/1' specified."},
      {{{"src", "modA/x"}, {"dst", "modKoren"}},
       "@qlnstr_CAudioProcessLinkDef_init_SrcPortError Invalid port in the 'src' attribute value "
       "'modA/x' specified."},
      {{{"src", "modA"}, {"dst", "modKoren/-1"}},
       "@qlnstr_CAudioProcessLinkDef_init_DstPortError Invalid port in the 'dst' attribute value "
       "'modKoren/-1' specified."},
      {{{"src", "modA"}, {"dst", "modKoren/"}},
       "@qlnstr_CAudioProcessLinkDef_init_DstPortError Invalid port in the 'dst' attribute value "
       "'modKoren/' specified."},
      {{{"src", "modA"}, {"dst", "modKoren/1.5"}},
       "@qlnstr_CAudioProcessLinkDef_init_DstPortError Invalid port in the 'dst' attribute value "
       "'modKoren/1.5' specified."},
      {{{"src", "modA"}, {"dst", "modKoren"}, {"state-id", "one"}},
       "@qlnstr_CAudioProcessLinkDef_init_StateError Invalid state identifier 'one' specified."},
      {{{"src", "modA"}, {"dst", "modKoren"}, {"bypass-state-id", "33 3x"}},
       "@qlnstr_CAudioProcessLinkDef_init_StateError Invalid state identifier '3x' specified."},
  };
  int serial = 0;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.message);
    CErrorPtr error =
        defineWith("broken" + std::to_string(serial++), {node("audio:process-link", "l", c.attrs)});
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message(), c.message);
  }
}

// In the expected order, the state -1 link comes before both state 2 links, and the two state 2
// links keep the order they were added in (">modA" before "modKoren>"). The bypass-state child
// goes into bypassStates and not into processDefs.
TEST_F(CAudioProcessDefTest, CompositeSortsItsChildrenAndKeysLinksByState) {
  CObject* made = nullptr;
  ASSERT_FALSE(defineWith(
      "sorted",
      {link("*", "modA", {{"state-id", "2"}}), link("modA", "modKoren", {{"state-id", "-1"}}),
       link("modKoren", "*", {{"state-id", "2"}, {"bypass-state-id", " 33  34 "}}),
       node("audio:process-bypass-state", "b", {{"id", "33"}, {"param", "p"}, {"value", "1"}}),
       paramNode("p", "0")},
      &made));
  const auto& def = dynamic_cast<const CAudioProcessDef&>(*made);
  ASSERT_EQ(def.processDefs().size(), 2u);
  EXPECT_EQ(def.processDefs()[0]->name(), "modA");
  EXPECT_EQ(def.processDefs()[1]->name(), "modKoren");
  ASSERT_EQ(def.bypassStates().size(), 1u);
  EXPECT_EQ(def.bypassStates()[0]->id(), 33);
  EXPECT_TRUE(def.linkStates().empty());
  std::vector<std::pair<std::int32_t, std::string>> order;
  for (const auto& [state, read] : def.links()) {
    order.emplace_back(state, read->source().process + ">" + read->destination().process);
  }
  EXPECT_EQ(order, (std::vector<std::pair<std::int32_t, std::string>>{
                       {-1, "modA>modKoren"}, {2, ">modA"}, {2, "modKoren>"}}));
  // The last link is modKoren to "*". Its bypass list " 33  34 " is split on whitespace with the
  // extra spaces dropped, giving 33 and 34.
  EXPECT_EQ(def.links().rbegin()->second->bypassStateIds(), (std::vector<std::int32_t>{33, 34}));
}

// A square bracket includes its bound and a round one excludes it, and spaces around the brackets,
// numbers and ';' are ignored. For example, "(0.5;1)" is inactive at 0.5 and at 1 but active at
// 0.75, and every range is inactive at 1.5.
TEST_F(CAudioProcessDefTest, BypassRangesHonourClosedAndOpenEnds) {
  struct {
    const char* range;
    bool at05;
    bool at075;
    bool at1;
  } const kCases[] = {
      {"[0.5;1]", true, true, true},
      {"(0.5;1)", false, true, false},
      {"[0.5;1)", true, true, false},
      {" ( 0.5 ; 1 ] ", false, true, true},
  };
  int serial = 0;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.range);
    const auto& state = dynamic_cast<const CAudioProcessBypassStateDef&>(
        define(node("audio:process-bypass-state", "s" + std::to_string(serial++),
                    {{"id", "7"}, {"param", "p"}, {"range", c.range}})));
    // The second argument of isActive is the value checked against the and-condition; no state
    // here has one, so it is 0.0.
    EXPECT_EQ(state.isActive(0.5, 0.0), c.at05);
    EXPECT_EQ(state.isActive(0.75, 0.0), c.at075);
    EXPECT_EQ(state.isActive(1.0, 0.0), c.at1);
    EXPECT_FALSE(state.isActive(1.5, 0.0));
  }
}

// "value" matches that exact number, "is-inverted" flips the result, and "and-param"/"and-range"
// add a second test that must also pass.
TEST_F(CAudioProcessDefTest, BypassValueSecondConditionAndInversion) {
  const auto& plain = dynamic_cast<const CAudioProcessBypassStateDef&>(define(node(
      "audio:process-bypass-state", "plain", {{"id", "33"}, {"param", "p"}, {"value", "1.0"}})));
  EXPECT_EQ(plain.id(), 33);
  EXPECT_TRUE(plain.isActive(1.0, 0.0));
  EXPECT_FALSE(plain.isActive(0.0, 0.0));

  const auto& inverted = dynamic_cast<const CAudioProcessBypassStateDef&>(
      define(node("audio:process-bypass-state", "inv",
                  {{"param", "p"}, {"value", "1.0"}, {"is-inverted", "true"}})));
  EXPECT_FALSE(inverted.isActive(1.0, 0.0));
  EXPECT_TRUE(inverted.isActive(0.0, 0.0));

  const auto& both = dynamic_cast<const CAudioProcessBypassStateDef&>(
      define(node("audio:process-bypass-state", "both",
                  {{"param", "p"}, {"value", "1"}, {"and-param", "q"}, {"and-range", "[2;3]"}})));
  EXPECT_EQ(both.andCondition().param, "q");
  // 1.0 matches the value and 2.5 lies in [2;3], so the state is active; 3.5 falls outside the
  // range, and 0.0 fails the first condition.
  EXPECT_TRUE(both.isActive(1.0, 2.5));
  EXPECT_FALSE(both.isActive(1.0, 3.5));
  EXPECT_FALSE(both.isActive(0.0, 2.5));
}

// A missing param is refused even when id and value are given. A range is refused without
// brackets, with ',' in place of ';', with a bound that is not a number, or, for and-range,
// without its closing bracket.
TEST_F(CAudioProcessDefTest, BypassStateRefusesMissingParameterAndBrokenRanges) {
  struct {
    CAttrs attrs;
    std::string message;
  } const kCases[] = {
      {{{"id", "1"}, {"value", "1"}},
       "@qlnstr_CAudioProcessBypassStateDef_init_InvalidParam Invalid parameter name specified."},
      {{{"param", "p"}, {"range", "0.5;1"}},
       "@qlnstr_CAudioProcessBypassStateDef_init_InvalidRange Invalid 'range' attribute value "
       "'0.5;1' specified."},
      {{{"param", "p"}, {"range", "[0.5,1]"}},
       "@qlnstr_CAudioProcessBypassStateDef_init_InvalidRange Invalid 'range' attribute value "
       "'[0.5,1]' specified."},
      {{{"param", "p"}, {"range", "[a;1]"}},
       "@qlnstr_CAudioProcessBypassStateDef_init_InvalidRange Invalid 'range' attribute value "
       "'[a;1]' specified."},
      {{{"param", "p"}, {"and-param", "q"}, {"and-range", "[1;2"}},
       "@qlnstr_CAudioProcessBypassStateDef_init_InvalidAndRange Invalid 'and-range' attribute "
       "value '[1;2' specified."},
  };
  int serial = 0;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.message);
    CErrorPtr error =
        tryDefine(node("audio:process-bypass-state", "s" + std::to_string(serial++), c.attrs));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message(), c.message);
  }
}

// kBiasSlot is accepted, but kParamSlotCount, one past the last slot, is refused; the expected
// message shows that kParamSlotCount is 2.
TEST_F(CAudioProcessDefTest, ModuleDefinitionChecksSlotIndicesAgainstItsModule) {
  CDataNode good = node(kTagGain, "good");
  good.addChild(paramNode("gain", "1"));
  good.addChild(alloc("gain", CTestGainModule::kBiasSlot));
  EXPECT_FALSE(tryDefine(good));

  CDataNode bad = node(kTagGain, "bad");
  bad.addChild(paramNode("gain", "1"));
  bad.addChild(alloc("gain", CTestGainModule::kParamSlotCount));
  CErrorPtr error = tryDefine(bad);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message(),
            "@qlnstr_CAudioParamAllocDef_init_InvalidIndex Invalid parameter's 'gain' index '2' "
            "specified.");
}

}  // namespace
}  // namespace qln::test
