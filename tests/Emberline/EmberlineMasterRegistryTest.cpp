#include <gtest/gtest.h>

#include <cmath>

#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamRegistry.h"
#include "Core/CDataNode.h"
#include "Core/CInstanceRoot.h"
#include "Core/CMemoryReaderStatic.h"
#include "Core/CWriteSeqBuffer.h"
#include "EmberlineAppFixture.h"

namespace qln {
namespace {

// The master registry over the shipped definitions and factory bank, in an
// instance tree of its own.
class EmberlineMasterRegistryTest : public test::EmberlineAppFixture {
 protected:
  void SetUp() override {
    ASSERT_FALSE(initError) << initError->message();
    ASSERT_FALSE(CApplication::instance()->initRootObject(root, ""));
    CDataNode plugin("core:object", "plugin");
    plugin.addChild(CDataNode("audio:param-collector", "param-collector"));
    plugin.addChild(CDataNode(CAudioParamRegistry::kTag, "param-registry"))
        .attr(CAudioParamRegistry::kAttrHierarchy, "plugin.modMain")
        .attr(CAudioParamRegistry::kAttrDefNameRemap, "plugin=audio")
        .attr(CAudioParamRegistry::kAttrIsMaster, "true")
        .attr(CAudioParamRegistry::kAttrId, "222l")
        .attr(CAudioParamRegistry::kAttrParamCollector, "^param-collector")
        .attr(CAudioParamRegistry::kAttrPresetNaming, "Master preset")
        .attr(CAudioParamRegistry::kAttrPresetNameParam, "plugin.modMain.preset-name")
        .attr(CAudioParamRegistry::kAttrFile, "FactoryROM.cbf");
    CObject* created = nullptr;
    ASSERT_FALSE(root->createChild(plugin, &created));
    CErrorPtr error = created->initialize();
    ASSERT_FALSE(error) << error->message();
    registry = dynamic_cast<CAudioParamRegistry*>(created->findObject("plugin.param-registry"));
    collector = dynamic_cast<CAudioParamCollector*>(created->findObject("plugin.param-collector"));
    ASSERT_TRUE(registry && collector);
  }

  // Acquires a preset and activates it again, as a host state round trip does.
  CErrorPtr roundTrip(bool fromFactory, std::int32_t index) {
    CWriteSeqBuffer out;
    QLN_TRY(registry->acquirePreset(fromFactory, index, -1, out));
    std::vector<std::uint8_t> bytes;
    out.copyTo(bytes);
    CMemoryReaderStatic in(bytes.data(), bytes.size());
    QLN_TRY(registry->activatePreset(in, true, -1));
    return nullptr;
  }

  double value(std::string_view path, std::int32_t element = 0) {
    CAudioParam* param = collector->existingParam(path);
    if (!param) throw std::runtime_error("no live parameter " + std::string(path));
    return param->value(0, element);
  }

  std::unique_ptr<CInstanceRoot> root;
  CAudioParamRegistry* registry = nullptr;
  CAudioParamCollector* collector = nullptr;
};

TEST_F(EmberlineMasterRegistryTest, FactoryProgramSixSetsTheShippedValues) {
  ASSERT_FALSE(roundTrip(true, 6));
  EXPECT_EQ(value("plugin.modMain.modEmberline.koren-model"), 6.0);
  EXPECT_NEAR(value("plugin.modMain.modEmberline.em-gain", 0), std::pow(10.0, 24.0 / 20), 1e-12);
  EXPECT_NEAR(value("plugin.modMain.modEmberline.em-gain", 1), std::pow(10.0, -24.0 / 20), 1e-12);
  EXPECT_NEAR(value("plugin.modMain.modEmberline.voltage"), std::pow(10.0, -3.0 / 20), 1e-12);
  EXPECT_EQ(value("plugin.modMain.oversampling"), 2.0);
  CAudioParam* name = collector->existingParam("plugin.modMain.preset-name");
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->stringValue(0, 0), "Warm Round Bass");
}

TEST_F(EmberlineMasterRegistryTest, FactoryIndexEightIsRefused) {
  CWriteSeqBuffer out;
  CErrorPtr error = registry->acquirePreset(true, 8, -1, out);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message(),
            "@qlnstr_CAudioParamRegistry_acquirePreset_PresetIndexError Invalid preset index 8 "
            "specified.");
}

}  // namespace
}  // namespace qln
