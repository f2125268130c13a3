/*
 * Exercises the AAX binding from two sides: a static description test that builds effect
 * components from bare project attributes, and a fixture-based set that initialises one wrapper
 * against a recording host controller and checks what reaches that controller. Engine-side
 * parameter changes, host-side normalized values, host notifications, edit gestures, window-size
 * packets, custom data and chunk loading each pass through the wrapper and are observed on the
 * controller, the application log or the host parameters. The editor test needs an initialised
 * wrapper, since the editor is initialised with both the controller and the wrapper.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <string>

#include "Audio/AAX/CAudioWrapperAAX.h"
#include "Audio/AAX/CAudioWrapperAAXEditor.h"
#include "Audio/CAudioExtParam.h"
#include "Audio/CAudioParam.h"
#include "Core/CApplication.h"
#include "Core/CObject.h"
#include "Emberline/EmberlineAppFixture.h"
#include "PluginInterface/Host/CHostChunk.h"
#include "PluginInterface/Host/CHostController.h"
#include "PluginInterface/Host/CHostEffectDescriptor.h"

namespace qln::test {
namespace {

// The description follows the project's channel count and input/output
// symmetry; identifiers from the places of the formats in the stem table.
TEST(CAudioWrapperAAXDescribeTest, ComponentsFollowTheProject) {
  // One case per channel layout; formats and ids are indexed together, so the i-th component is
  // checked against the i-th pair and the i-th identifier.
  struct {
    const char* channels;
    const char* symmetric;
    std::vector<std::pair<std::int32_t, std::int32_t>> formats;  // input, output
    std::vector<std::int32_t> ids;
  } const kCases[] = {
      {"2", "true", {{0x1, 0x1}, {0x10002, 0x10002}}, {0x41414141, 0x41414242}},
      {"1", "false", {{0x1, 0x1}, {0x1, 0x10002}}, {0x41414141, 0x41414142}},
      {"3",
       "true",
       {{0x1, 0x1}, {0x10002, 0x10002}, {0x20003, 0x20003}},
       {0x41414141, 0x41414242, 0x41414343}},
  };
  // A fresh project per case, so attributes from one layout cannot leak into the next.
  for (const auto& c : kCases) {
    CObject project;
    ASSERT_FALSE(project.setAttr("plugin-intchannel-count", c.channels));
    ASSERT_FALSE(project.setAttr("is-symmetric-io", c.symmetric));
    ASSERT_FALSE(project.setAttr("app-vendor-code", "Qlln"));
    ASSERT_FALSE(project.setAttr("plugin-code", "222l"));
    ASSERT_FALSE(project.setAttr("plugin-names-aax", "Emberline;Embr"));
    ASSERT_FALSE(project.setAttr("plugin-category-aax", "Dither"));
    CHostEffectDescriptor effect;
    ASSERT_EQ(CAudioWrapperAAX::describeEffect(effect, project), kResultNoError);
    ASSERT_EQ(effect.components().size(), c.formats.size()) << c.channels;
    for (std::size_t i = 0; i < c.formats.size(); ++i) {
      const CHostEffectDescriptor::CComponent& component = effect.components()[i];
      EXPECT_EQ(component.property(kPropertyInputStemFormat, 0), c.formats[i].first);
      EXPECT_EQ(component.property(kPropertyOutputStemFormat, 0), c.formats[i].second);
      EXPECT_EQ(component.property(kPropertyPluginId, 0), c.ids[i]);
      // The alternate identifier is always the main one plus 0x01000000, component by component.
      EXPECT_EQ(component.property(kPropertyPluginIdAlternate, 0), c.ids[i] + 0x01000000);
    }
    EXPECT_EQ(effect.names(), (std::vector<std::string>{"Emberline", "Embr"}));
    EXPECT_EQ(effect.categories(), 0x100u);
  }
}

// One instance of the product's binding, initialised on a stereo 48 kHz
// controller in the application the module would start.
class CAudioWrapperAAXTest : public EmberlineAppFixture {
 protected:
  // The application started by the fixture must be up before the wrapper can initialise; a failed
  // start aborts the test with its message.
  void SetUp() override {
    ASSERT_FALSE(initError) << initError->message();
    ASSERT_EQ(wrapper.initialize(&controller), kResultNoError);
  }

  CHostController controller{48000.0, kStemFormatStereo, kStemFormatStereo};
  CAudioWrapperAAX wrapper;
};

// The chunk bytes cannot be read as a stream, so the read failure is logged once, yet setChunk
// still reports no error. Clearing the log first keeps entries from initialisation out of the
// count.
TEST_F(CAudioWrapperAAXTest, ForeignChunkIsLoggedAndStillSucceeds) {
  log.clear();
  CHostChunk foreign;
  const std::uint8_t bytes[] = {'a', 'b', 'n', 'k', 0, 0, 0, 4, 1, 2, 3, 4};
  foreign.assign(1, 1, bytes);
  EXPECT_EQ(wrapper.setChunk(1, foreign.record()), kResultNoError);
  EXPECT_EQ(log.count("@qlnstr_CInputStream_readCompressedData_InvalidData"), 1u);
}

TEST_F(CAudioWrapperAAXTest, EngineChangesMirrorTheHostParameter) {
  // OutGain is expected to be the last external parameter; the name check guards that assumption.
  CAudioExtParam& outGain = *wrapper.extParams().back();
  ASSERT_EQ(outGain.extName(), "OutGain");
  // The gain is held as a factor: -6 dB, a quarter of -12..12 dB.
  ASSERT_FALSE(outGain.param()->setValue(outGain.group(), outGain.element(),
                                         std::pow(10.0, -6.0 / 20.0), nullptr));
  EXPECT_NEAR(wrapper.findParameter("OutGain")->normalizedValue(), 0.25, 1e-6);
  // A change made on the engine side must not be reported to the host as an edit gesture.
  EXPECT_TRUE(controller.edits().empty());

  // The mapping back: 0.75 of -12..12 dB is -12 + 0.75 * 24 = 6 dB, held as the factor 10^(6/20),
  // about 1.995.
  ASSERT_EQ(wrapper.setParameterNormalizedValue("OutGain", 0.75), kResultNoError);
  EXPECT_NEAR(outGain.param()->value(outGain.group(), outGain.element()),
              std::pow(10.0, 6.0 / 20.0), 1e-6);
  // The master bypass is set with 0.8 and reads back as exactly 1.0 on the bypass-enable host
  // parameter.
  ASSERT_EQ(wrapper.setParameterNormalizedValue(kMasterBypassId, 0.8), kResultNoError);
  EXPECT_EQ(wrapper.hostParam("bypass-enable")->value(0, 0), 1.0);
}

TEST_F(CAudioWrapperAAXTest, HostMessages) {
  // The name is passed without a terminator; its length comes from sizeof, so three bytes give
  // "Vox".
  const char name[] = {'V', 'o', 'x'};
  EXPECT_EQ(wrapper.notificationReceived(kNotificationTrackNameChanged, name, sizeof(name)),
            kResultNoError);
  EXPECT_EQ(wrapper.hostParam("host-track-name")->stringValue(0, 0), "Vox");

  // Parameter 1 begins and ends a gesture on "Oversmp"; the controller records one entry per call,
  // distinguished by the begins flag.
  wrapper.beginHostEdit(1);
  wrapper.endHostEdit(1);
  ASSERT_EQ(controller.edits().size(), 2u);
  EXPECT_EQ(controller.edits()[0].identifier, "Oversmp");
  EXPECT_TRUE(controller.edits()[0].begins);
  EXPECT_FALSE(controller.edits()[1].begins);

  wrapper.requestWindowSize(640, 200);
  ASSERT_EQ(controller.packets().size(), 1u);
  EXPECT_EQ(controller.packets()[0].id, fourCharCode("QLws"));
  // The packet carries width then height as two 32-bit values; memcpy reads them without relying
  // on the alignment of the byte buffer.
  std::array<std::uint32_t, 2> size{};
  ASSERT_EQ(controller.packets()[0].bytes.size(), sizeof(size));
  std::memcpy(size.data(), controller.packets()[0].bytes.data(), sizeof(size));
  EXPECT_EQ(size, (std::array<std::uint32_t, 2>{640, 200}));

  CAudioWrapperAAX* found = nullptr;
  std::uint32_t written = 0;
  // Selector 4 asks for the wrapper itself: the pointer is written into found and written reports
  // its size.
  EXPECT_EQ(wrapper.getCustomData(4, sizeof(found), &found, written), kResultNoError);
  EXPECT_EQ(found, &wrapper);
  EXPECT_EQ(written, sizeof(found));
}

// No view definition exists yet: creating the view fails through the
// failure path, reported, with nothing left behind.
TEST_F(CAudioWrapperAAXTest, ViewCreationFailsCleanlyWithoutADefinition) {
  CAudioWrapperAAXEditor editor;
  ASSERT_EQ(editor.initialize(&controller, &wrapper), kResultNoError);
  // Counted after the editor's own initialisation, so only objects created by the failed view
  // attempt would change it.
  const std::size_t instances = CApplication::instance()->instanceCount();
  log.clear();
  int parent = 0;
  EXPECT_EQ(editor.setViewContainer(&parent), kResultMissingObject);
  EXPECT_EQ(editor.viewRoot(), nullptr);
  EXPECT_EQ(CApplication::instance()->instanceCount(), instances);
  EXPECT_EQ(log.count("UserInterface.xml"), 1u);
}

}  // namespace
}  // namespace qln::test
