#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamCreators.h"
#include "Audio/CAudioParamDef.h"
#include "Audio/CAudioParamGuard.h"
#include "Audio/Converters/CAudioParamConverter.h"
#include "Core/CCreatorRegistry.h"
#include "Core/CDataNode.h"
#include "Core/CMemoryReaderStatic.h"
#include "Core/CObject.h"
#include "Core/CTemplateStore.h"
#include "Core/CWriteSeqBuffer.h"
#include "support/GraphSetup.h"

namespace qln::test {

// A linear converter whose texts are in units of `scale` real units, so a
// range written "20" with scale 0.001 is 0.02: it shows which texts went
// through the converter. Texts are plain numbers.
class CTestConverter : public CAudioParamConverter {
 public:
  static constexpr const char* kTag = "test:cvt-linear";
  static constexpr const char* kAttrScale = "scale";

  CErrorPtr init() override {
    QLN_TRY(CAudioParamConverter::init());
    scale = hasAttr(kAttrScale) ? getAttrDouble(kAttrScale) : 1.0;
    return nullptr;
  }
  double textToValueRaw(const CAudioParamInfo& info, std::int32_t element, std::string_view text,
                        bool* parsed) const override {
    return CAudioParamConverter::textToValueRaw(info, element, text, parsed) * scale;
  }
  double textToValue(const CAudioParamInfo& info, std::int32_t element, std::string_view text,
                     bool* parsed) const override {
    return clampToRange(info, element, textToValueRaw(info, element, text, parsed));
  }
  void valueToText(std::string& text, const CAudioParamInfo&, std::int32_t, double value,
                   const CAudioParamData*, int) const override {
    text = std::to_string(value / scale);
  }

 private:
  double scale = 1.0;
};

// Attributes of a float parameter with one value per element over 0..10,
// converted by the shared "lin" converter, storable, defaults "1". Tests
// override what they need.

inline CAttrs floatParamAttrs() {
  return {
      {CAudioParamDef::kAttrElementSize, "1"},
      {CAudioParamDef::kAttrDataType, ""},
      {CAudioParamDef::kAttrIsSingleGroup, "false"},
      {CAudioParamDef::kAttrIsSingleElement, "false"},
      {CAudioParamDef::kAttrIsPersistent, "false"},
      {CAudioParamDef::kAttrIsStorable, "true"},
      {CAudioParamDef::kAttrIsGlobal, "false"},
      {CAudioParamDef::kAttrVisualName, "Gain"},
      {CAudioParamDef::kAttrParamRegistry, ""},
      {CAudioParamDef::kAttrConverter, "shared::cvt.lin"},
      {"converter2", "shared::cvt.lin"},
      {CAudioParamDef::kAttrMinValues, "0 0"},
      {CAudioParamDef::kAttrMaxValues, "10 10"},
      {CAudioParamDef::kAttrStateNames, ""},
      {CAudioParamDef::kAttrSwitchValues, ""},
      {CAudioParamDef::kAttrSwitchNames, ""},
      {CAudioParamDef::kAttrDefValues, "1"},
  };
}

inline CAttrs stringParamAttrs() {
  CAttrs attrs = floatParamAttrs();
  attrs[CAudioParamDef::kAttrDataType] = CAudioParamDef::kDataTypeString;
  attrs[CAudioParamDef::kAttrDefValues] = "Default";
  return attrs;
}

inline CAttrs with(CAttrs attrs, const CAttrs& changes) {
  for (const auto& [name, value] : changes) attrs[name] = value;
  return attrs;
}

// A creator registry with the parameter classes and the test converter, a
// shared tree holding the converters ("shared::cvt.lin", "shared::cvt.ms"
// with scale 0.001) and definitions under "audio", and an instance tree
// "plugin" with a parameter collector.
class ParamFixture : public ::testing::Test {
 protected:
  ParamFixture() {
    previousRegistry = CCreatorRegistry::setActive(&registry);
    static const CCreatorRecord kTestTable[] = {
        {CTestConverter::kTag, &createObjectOf<CTestConverter>, &CAudioParamConverter::declare},
        {nullptr, nullptr, nullptr},
    };
    EXPECT_FALSE(registry.registerCreators(CAudioParamCreators::table()));
    EXPECT_FALSE(registry.registerCreators(kTestTable));
    CTemplateStore::instance().clear();
    CObject::setSharedRoot(shared.get());
    CDataNode converters("core:object", "cvt");
    converters.addChild(CDataNode(CTestConverter::kTag, "lin"));
    converters.addChild(CDataNode(CTestConverter::kTag, "ms"))
        .attr(CTestConverter::kAttrScale, "0.001");
    CObject& built = build(*shared, converters);
    if (CErrorPtr error = built.initialize()) throw std::runtime_error(error->message());
    build(*shared, CDataNode("core:object", "audio"));
    CObject& plugin = build(*instance, CDataNode("core:object", "plugin"));
    collector = &dynamic_cast<CAudioParamCollector&>(
        build(plugin, CDataNode(CAudioParamCollector::kTag, "param-collector")));
  }

  ~ParamFixture() override {
    instance.reset();
    CObject::setSharedRoot(nullptr);
    shared.reset();
    CTemplateStore::instance().clear();
    CCreatorRegistry::setActive(previousRegistry);
  }

  static CObject& build(CObject& parent, const CDataNode& node) {
    CObject* created = nullptr;
    if (CErrorPtr error = parent.createChild(node, &created)) {
      throw std::runtime_error(error->message());
    }
    return *created;
  }

  // Creates and initialises definition "audio.<name>"; the error of its
  // initialisation is returned, the definition stays in the tree.
  CErrorPtr define(const std::string& name, const CAttrs& attrs, CAudioParamDef** out = nullptr) {
    CDataNode node(CAudioParamDef::kTag, name);
    for (const auto& [attr, value] : attrs) node.attr(attr, value);
    auto& def = dynamic_cast<CAudioParamDef&>(build(*shared->findObject("audio"), node));
    if (out) *out = &def;
    return def.initialize();
  }

  // The definition, failing the test when it does not initialise.
  const CAudioParamDef& definition(const std::string& name, const CAttrs& attrs) {
    CAudioParamDef* def = nullptr;
    if (CErrorPtr error = define(name, attrs, &def)) throw std::runtime_error(error->message());
    return *def;
  }

  // The live parameter "plugin.<name>" of definition "audio.<name>".
  CAudioParam& param(const std::string& name, const CAttrs& attrs) {
    definition(name, attrs);
    CAudioParam* found = nullptr;
    const CAudioParamCollector::CRemap remaps[] = {{"plugin", "audio"}};
    if (CErrorPtr error = collector->findParam("plugin." + name, remaps, found)) {
      throw std::runtime_error(error->message());
    }
    return *found;
  }

  static std::vector<std::uint8_t> bytesOf(const CWriteSeqBuffer& buffer) {
    std::vector<std::uint8_t> bytes;
    buffer.copyTo(bytes);
    return bytes;
  }

  // The parameter's record of all groups.
  static std::vector<std::uint8_t> recordOf(CAudioParam& p) {
    CWriteSeqBuffer out;
    EXPECT_FALSE(p.save(out, -1));
    return bytesOf(out);
  }

  CCreatorRegistry registry;
  CCreatorRegistry* previousRegistry = nullptr;
  CObjectPtr shared = std::make_unique<CObject>();
  CObjectPtr instance = std::make_unique<CObject>();
  CAudioParamCollector* collector = nullptr;
};

// Builds records by hand, field by field, little-endian.
class RecordBytes {
 public:
  RecordBytes& u32(std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    return *this;
  }
  RecordBytes& f64(double value) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
    return *this;
  }
  RecordBytes& str(std::string_view text) {
    u32(static_cast<std::uint32_t>(text.size()));
    bytes.insert(bytes.end(), text.begin(), text.end());
    return *this;
  }
  std::vector<std::uint8_t> bytes;
};

}  // namespace qln::test
