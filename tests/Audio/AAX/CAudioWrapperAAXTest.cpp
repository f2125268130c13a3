/*
 * Tests the plugin wrapper against a simulated host controller. The tests cover how it describes
 * its components from project attributes, how it refuses unreadable or out-of-range saved state,
 * its rate check at initialisation, parameter mirroring in both directions, host messages,
 * side-chain rendering and a failing view creation. Every fixture starts from the shared
 * application fixture, and its initError must be empty before any wrapper is initialised. The
 * side-chain fixture also drives a headless editor whose client reports channel-count changes back
 * to the fixture as a facts listener.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include "Audio/AAX/CAudioWrapperAAX.h"
#include "Audio/AAX/CAudioWrapperAAXEditor.h"
#include "Audio/CAudioExtParam.h"
#include "Audio/CAudioParam.h"
#include "Core/CApplication.h"
#include "Core/CObject.h"
#include "Other/CAudioInterfaceFactsListener.h"
#include "PluginInterface/Host/CHostChunk.h"
#include "PluginInterface/Host/CHostController.h"
#include "PluginInterface/Host/CHostEffectDescriptor.h"
#include "support/EmberlineAppFixture.h"
#include "support/HeadlessEditor.h"
#include "support/StoredValues.h"

namespace qln::test {
namespace {

// The description follows the project's channel count and input/output
// symmetry; identifiers from the places of the formats in the stem table.
TEST(CAudioWrapperAAXDescribeTest, ComponentsFollowTheProject) {
  // Each case pairs a channel count and a symmetry flag with the expected input and output stem
  // formats and identifiers, one of each per component.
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
  for (const auto& c : kCases) {
    // A fresh project for each case, so no attribute carries over between cases.
    CObject project;
    // setAttr returns an error pointer; a falsy result means success.
    ASSERT_FALSE(project.setAttr("plugin-intchannel-count", c.channels));
    ASSERT_FALSE(project.setAttr("is-symmetric-io", c.symmetric));
    ASSERT_FALSE(project.setAttr("app-vendor-code", "Qlln"));
    ASSERT_FALSE(project.setAttr("plugin-code", "222l"));
    ASSERT_FALSE(project.setAttr("plugin-names-aax", "Emberline;Embr"));
    ASSERT_FALSE(project.setAttr("plugin-category-aax", "Dither"));
    CHostEffectDescriptor effect;
    ASSERT_EQ(CAudioWrapperAAX::describeEffect(effect, project), kResultNoError);
    // The channel count decides how many components are described: 2 gives two, 3 gives three.
    ASSERT_EQ(effect.components().size(), c.formats.size()) << c.channels;
    for (std::size_t i = 0; i < c.formats.size(); ++i) {
      const CHostEffectDescriptor::CComponent& component = effect.components()[i];
      EXPECT_EQ(component.property(kPropertyInputStemFormat, 0), c.formats[i].first);
      EXPECT_EQ(component.property(kPropertyOutputStemFormat, 0), c.formats[i].second);
      EXPECT_EQ(component.property(kPropertyPluginId, 0), c.ids[i]);
      // The alternate identifier is the main one plus one in the top byte.
      EXPECT_EQ(component.property(kPropertyPluginIdAlternate, 0), c.ids[i] + 0x01000000);
    }
    // The names attribute is split at the semicolon.
    EXPECT_EQ(effect.names(), (std::vector<std::string>{"Emberline", "Embr"}));
    EXPECT_EQ(effect.categories(), 0x100u);
  }
}

// One instance of the product's binding, initialised on a stereo 48 kHz
// controller in the application the module would start.
class CAudioWrapperAAXTest : public EmberlineAppFixture {
 protected:
  void SetUp() override {
    // Checked first, so a failed application start is not reported as a wrapper failure.
    ASSERT_FALSE(initError) << initError->message();
    ASSERT_EQ(wrapper.initialize(&controller), kResultNoError);
  }

  // Sample rate 48000 with stereo input and output formats.
  CHostController controller{48000.0, kStemFormatStereo, kStemFormatStereo};
  CAudioWrapperAAX wrapper;
};

TEST_F(CAudioWrapperAAXTest, ForeignChunkIsLoggedAndRefused) {
  // Cleared so the count below covers only this setChunk.
  log.clear();
  CHostChunk foreign;
  const std::uint8_t bytes[] = {'a', 'b', 'n', 'k', 0, 0, 0, 4, 1, 2, 3, 4};
  foreign.assign(1, 1, bytes);
  // These bytes are not a compressed stream the reader accepts, so the chunk is refused and
  // exactly one read error is logged.
  EXPECT_EQ(wrapper.setChunk(1, foreign.record()), kResultMalformedChunkData);
  EXPECT_EQ(log.count("@qlnstr_CInputStream_readCompressedData_InvalidData"), 1u);
}

TEST_F(CAudioWrapperAAXTest, HostileStoredValueIsLoggedAndRefused) {
  std::uint32_t size = 0;
  // The size is asked first, so the buffer fits the saved chunk.
  ASSERT_EQ(wrapper.getChunkSize(1, size), kResultNoError);
  CHostChunk saved(size);
  ASSERT_EQ(wrapper.getChunk(1, saved.record()), kResultNoError);
  const std::vector<std::uint8_t> bytes(saved.bytes().begin(), saved.bytes().end());
  CHostChunk hostile;
  // Replaces the stored oversampling value in a copy of the valid chunk with -1e308, far below its
  // range of 0..4.
  hostile.assign(1, 1, patchedProgramChunk(bytes, "oversampling", 0, -1e308));
  log.clear();
  EXPECT_EQ(wrapper.setChunk(1, hostile.record()), kResultMalformedChunkData);
  EXPECT_EQ(log.count("@qlnstr_CAudioParamInfo_checkStored_OutOfRange Stored value -1e+308 of "
                      "parameter 'oversampling' (group 0, element 0) is outside its range 0..4."),
            1u);
  bool equal = false;
  // Comparing against the saved chunk shows that nothing of the refused chunk was applied.
  ASSERT_EQ(wrapper.compareActiveChunk(saved.record(), equal), kResultNoError);
  EXPECT_TRUE(equal);
}

// The host's rate is checked before anything is built for it.
TEST_F(CAudioWrapperAAXTest, RateOutsideTheSupportedRangeFailsInitialisation) {
  // Too high, too low and zero are all refused; each rate gets its own controller and wrapper, so
  // the fixture's initialised one stays untouched.
  for (const double rate : {100e6, 7999.0, 0.0}) {
    CHostController wild{rate, kStemFormatStereo, kStemFormatStereo};
    CAudioWrapperAAX refused;
    EXPECT_EQ(refused.initialize(&wild), kResultInvalidArgument) << rate;
  }
}

TEST_F(CAudioWrapperAAXTest, EngineChangesMirrorTheHostParameter) {
  // OutGain is expected last among the exported parameters; the name check guards that order.
  CAudioExtParam& outGain = *wrapper.extParams().back();
  ASSERT_EQ(outGain.extName(), "OutGain");
  // The gain is held as a factor: -6 dB, a quarter of -12..12 dB.
  ASSERT_FALSE(outGain.param()->setValue(outGain.group(), outGain.element(),
                                         std::pow(10.0, -6.0 / 20.0), nullptr));
  // An engine-side change updates the host value but records no host edit.
  EXPECT_NEAR(wrapper.findParameter("OutGain")->normalizedValue(), 0.25, 1e-6);
  EXPECT_TRUE(controller.edits().empty());

  // 0.75 of -12..12 dB is +6 dB, which the engine holds as the factor 10^(6/20), about 1.995.
  ASSERT_EQ(wrapper.setParameterNormalizedValue("OutGain", 0.75), kResultNoError);
  EXPECT_NEAR(outGain.param()->value(outGain.group(), outGain.element()),
              std::pow(10.0, 6.0 / 20.0), 1e-6);
  ASSERT_EQ(wrapper.setParameterNormalizedValue(kMasterBypassId, 0.8), kResultNoError);
  // Bypass is on or off; a normalized 0.8 turns it on.
  EXPECT_EQ(wrapper.hostParam("bypass-enable")->value(0, 0), 1.0);
}

TEST_F(CAudioWrapperAAXTest, HostMessages) {
  // No terminating zero; the length passed is sizeof, 3.
  const char name[] = {'V', 'o', 'x'};
  EXPECT_EQ(wrapper.notificationReceived(kNotificationTrackNameChanged, name, sizeof(name)),
            kResultNoError);
  EXPECT_EQ(wrapper.hostParam("host-track-name")->stringValue(0, 0), "Vox");

  wrapper.beginHostEdit(1);
  wrapper.endHostEdit(1);
  // One begin and one end edit reach the controller, both for the parameter at index 1, Oversmp.
  ASSERT_EQ(controller.edits().size(), 2u);
  EXPECT_EQ(controller.edits()[0].identifier, "Oversmp");
  EXPECT_TRUE(controller.edits()[0].begins);
  EXPECT_FALSE(controller.edits()[1].begins);

  // The window size goes to the host as one packet holding two uint32 values, width then height.
  wrapper.requestWindowSize(640, 200);
  ASSERT_EQ(controller.packets().size(), 1u);
  EXPECT_EQ(controller.packets()[0].id, fourCharCode("QLws"));
  std::array<std::uint32_t, 2> size{};
  ASSERT_EQ(controller.packets()[0].bytes.size(), sizeof(size));
  // Copied out with memcpy, so the packet bytes need no alignment.
  std::memcpy(size.data(), controller.packets()[0].bytes.data(), sizeof(size));
  EXPECT_EQ(size, (std::array<std::uint32_t, 2>{640, 200}));

  CAudioWrapperAAX* found = nullptr;
  std::uint32_t written = 0;
  // The custom data asked for here is the wrapper's own pointer, written with its size.
  EXPECT_EQ(wrapper.getCustomData(4, sizeof(found), &found, written), kResultNoError);
  EXPECT_EQ(found, &wrapper);
  EXPECT_EQ(written, sizeof(found));
}

// An instance of a project that declares a side-chain, on a stereo
// component; the host hands the side-chain as a third input channel.
class CAudioWrapperAAXSideChainTest : public EmberlineAppFixture,
                                      public CAudioInterfaceFactsListener {
 protected:
  // One render block of 128 samples.
  static constexpr std::int32_t kBlock = 128;
  static constexpr double kRate = 48000.0;
  // Zero-based: the third input buffer carries the side-chain.
  static constexpr std::int32_t kSideChainIndex = 2;

  // Host-side storage: two main inputs plus the side-chain, two outputs, the pointer arrays the
  // render context reads, and the context itself.
  struct CHostBuffers {
    std::array<std::vector<float>, 3> in;
    std::array<std::vector<float>, 2> out;
    std::array<const float*, 3> inPointers{};
    std::array<float*, 2> outPointers{};
    CRenderContext context;
  };

  void SetUp() override {
    ASSERT_FALSE(initError) << initError->message();
    CObject* project = CApplication::instance()->sharedObject()->findObject("shared::project");
    // Set on the shared project before initialize, so the wrapper is built with a side-chain.
    ASSERT_FALSE(project->setAttr("use-sidechain", "true"));
    ASSERT_EQ(wrapper.initialize(&controller), kResultNoError);
    ASSERT_TRUE(wrapper.hasSideChain());
    attach(wrapper, buffers);
    // The editor is created after the wrapper is attached; listenFacts makes this fixture receive
    // onIoChannelCounts.
    editor = std::make_unique<HeadlessEditor>(wrapper);
    std::uint32_t id = 0;
    ASSERT_FALSE(editor->client().listenFacts(*this, id));
  }

  static void attach(CAudioWrapperAAX& instance, CHostBuffers& host) {
    // The wrapper lays out its per-instance state in the context's private data before any render.
    ASSERT_EQ(instance.initializePrivateData(host.context.privateData.data(),
                                             CRenderContext::kPrivateDataBytes),
              kResultNoError);
    for (std::size_t channel = 0; channel < host.in.size(); ++channel) {
      host.in[channel].assign(kBlock, 0.0f);
      host.inPointers[channel] = host.in[channel].data();
    }
    for (std::size_t channel = 0; channel < host.out.size(); ++channel) {
      host.out[channel].assign(kBlock, 0.0f);
      host.outPointers[channel] = host.out[channel].data();
    }
    host.context.inputs = host.inPointers.data();
    host.context.outputs = host.outPointers.data();
    // The context holds pointers, so block length and rate are static constants that outlive every
    // render.
    host.context.blockLength = &kBlock;
    host.context.sampleRate = &kRate;
  }

  // One block of a sine on the main channels and full-scale alternating
  // samples on the side-chain, then the host's idle time.
  static void render(CAudioWrapperAAX& instance, CHostBuffers& host, bool withSideChain,
                     std::int64_t block) {
    for (std::int32_t i = 0; i < kBlock; ++i) {
      const auto at = static_cast<std::size_t>(i);
      // Time runs across blocks: block 2, sample 0 falls at 256 / 48000 s.
      const double time = static_cast<double>(block * kBlock + i) / kRate;
      host.in[0][at] = host.in[1][at] =
          static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * 220.0 * time));
      // Full-scale samples that alternate sign on every sample.
      host.in[2][at] = i % 2 == 0 ? 1.0f : -1.0f;
    }
    // A null side-chain index tells the wrapper that the side-chain is disconnected.
    host.context.sideChainIndex = withSideChain ? &kSideChainIndex : nullptr;
    CRenderContext* const contexts[] = {&host.context};
    // render is static and takes a range of contexts, here just one.
    CAudioWrapperAAX::render(contexts, contexts + 1);
    instance.idle();
  }

  void renderBlocks(bool withSideChain, std::int32_t blocks) {
    for (std::int32_t block = 0; block < blocks; ++block) {
      // rendered keeps counting across calls, so the sine stays continuous.
      render(wrapper, buffers, withSideChain, rendered++);
      // Hands the editor whatever the wrapper has sent it since the last block.
      editor->deliver();
    }
  }

  void onIoChannelCounts(std::int32_t inputs, std::int32_t outputs) override {
    ioCounts.emplace_back(inputs, outputs);
  }

  CHostController controller{kRate, kStemFormatStereo, kStemFormatStereo};
  CAudioWrapperAAX wrapper;
  CHostBuffers buffers;
  std::unique_ptr<HeadlessEditor> editor;
  std::vector<std::pair<std::int32_t, std::int32_t>> ioCounts;
  std::int64_t rendered = 0;
};

TEST_F(CAudioWrapperAAXSideChainTest, ConnectionReconfiguresOncePerChange) {
  renderBlocks(false, 4);
  // While the side-chain is disconnected, no channel-count change is reported.
  EXPECT_TRUE(ioCounts.empty());

  renderBlocks(true, 8);
  // Eight connected blocks report one change, to 4 inputs and 2 outputs, not one change per block.
  EXPECT_EQ(ioCounts, (std::vector<std::pair<std::int32_t, std::int32_t>>{{4, 2}}));
  EXPECT_EQ(editor->client().channelLabels(),
            (std::vector<std::string>{"In 1", "In 2", "Side-chain L", "Side-chain R"}));
  EXPECT_EQ(wrapper.hostParam("io-params.sidechain")->value(0, 0), 1.0);

  renderBlocks(false, 8);
  // Disconnecting reports the return to 2 inputs exactly once.
  EXPECT_EQ(ioCounts, (std::vector<std::pair<std::int32_t, std::int32_t>>{{4, 2}, {2, 2}}));
  EXPECT_EQ(editor->client().channelLabels(), (std::vector<std::string>{"In 1", "In 2"}));
  EXPECT_EQ(wrapper.hostParam("io-params.sidechain")->value(0, 0), 0.0);
}

// The side-chain takes engine channels of its own: the main outputs are
// those of an instance that never had one, sample for sample.
TEST_F(CAudioWrapperAAXSideChainTest, SideChainStaysOutOfTheMainChannels) {
  CHostController referenceController{kRate, kStemFormatStereo, kStemFormatStereo};
  // The reference shares the project, which the fixture set up with a side-chain, but it is always
  // rendered with the side-chain disconnected.
  CAudioWrapperAAX reference;
  ASSERT_EQ(reference.initialize(&referenceController), kResultNoError);
  CHostBuffers referenceBuffers;
  attach(reference, referenceBuffers);
  constexpr std::int64_t kBlocks = 40;
  for (std::int64_t block = 0; block < kBlocks; ++block) {
    render(wrapper, buffers, true, block);
    render(reference, referenceBuffers, false, block);
    // Exact float equality, block by block.
    ASSERT_EQ(buffers.out, referenceBuffers.out) << "block " << block;
  }
}

// No view definition exists yet: creating the view fails through the
// failure path, reported, with nothing left behind.
TEST_F(CAudioWrapperAAXTest, ViewCreationFailsCleanlyWithoutADefinition) {
  CAudioWrapperAAXEditor editor;
  ASSERT_EQ(editor.initialize(&controller, &wrapper), kResultNoError);
  // Taken before the call, so the check below shows that the failure left no objects behind.
  const std::size_t instances = CApplication::instance()->instanceCount();
  log.clear();
  // Any address serves as the parent view container here.
  int parent = 0;
  EXPECT_EQ(editor.setViewContainer(&parent), kResultMissingObject);
  EXPECT_EQ(editor.viewRoot(), nullptr);
  EXPECT_EQ(CApplication::instance()->instanceCount(), instances);
  // The log names the missing definition file once.
  EXPECT_EQ(log.count("UserInterface.xml"), 1u);
}

}  // namespace
}  // namespace qln::test
