/*
 * Drives two test effect instances, both initialised against one host controller, through chunk
 * saving and restoring, the parameter table, private data, edit gestures and default answers, then
 * drives a test editor through its view-container hooks. State moves between instances only as a
 * chunk. save measures the size with getChunkSize and fills a buffer with getChunk. The result is
 * either read back with AAX_CChunkDataParser or handed to setChunk on the other instance. chunkOf
 * builds chunks by hand, so tests can feed contents the effect would never write. Each test gets a
 * fresh fixture, so edits and recorded host changes never carry from one test to the next.
 */
#include <gtest/gtest.h>

#include "PluginInterface/AAX_CChunkDataParser.h"
#include "PluginInterface/Host/CHostChunk.h"
#include "PluginInterface/Host/CHostController.h"
#include "PluginInterface/TestPlugin.h"

namespace qln::test {
namespace {

constexpr std::uint32_t kChunkId = 0x70726D73;  // "prms"

class AAX_CEffectParametersTest : public ::testing::Test {
 protected:
  // Both instances need a controller before chunk and edit calls work; EXPECT is used because
  // gtest's fatal ASSERT macros cannot be used in a constructor.
  AAX_CEffectParametersTest() {
    EXPECT_EQ(saved.initialize(&controller), kResultNoError);
    EXPECT_EQ(restored.initialize(&controller), kResultNoError);
  }

  // What getChunkSize measured, then getChunk wrote.
  static CHostChunk save(AAX_IEffectParameters& effect) {
    std::uint32_t size = 0;
    EXPECT_EQ(effect.getChunkSize(kChunkId, size), kResultNoError);
    CHostChunk chunk(size);
    EXPECT_EQ(effect.getChunk(kChunkId, chunk.record()), kResultNoError);
    // The written record must be exactly the measured size, not merely fit inside it.
    EXPECT_EQ(chunk.record().size, size);
    return chunk;
  }

  // Wraps a hand-built parser's serialised bytes under the effect's chunk identifier and version
  // 1, the same header save checks on a real chunk.
  static CHostChunk chunkOf(const AAX_CChunkDataParser& parser) {
    CHostChunk chunk;
    chunk.assign(kChunkId, 1, parser.serialize());
    return chunk;
  }

  // Stereo in and out at 48000 Hz; the initialise test expects the effect to take two channels
  // from this.
  CHostController controller{48000.0, kStemFormatStereo, kStemFormatStereo};
  CTestEffect saved;
  CTestEffect restored;
};

// Normalised 0.3 for Gain and 1.0 for bypass must travel as one chunk and be read back by the
// second instance.
TEST_F(AAX_CEffectParametersTest, StateChunkCarriesEveryParameterToAnotherInstance) {
  ASSERT_EQ(saved.setParameterNormalizedValue("Gain", 0.3), kResultNoError);
  ASSERT_EQ(saved.setParameterNormalizedValue(kMasterBypassId, 1.0), kResultNoError);
  const CHostChunk chunk = save(saved);
  EXPECT_EQ(chunk.record().identifier, kChunkId);
  EXPECT_EQ(chunk.record().version, 1);

  AAX_CChunkDataParser contents;
  ASSERT_EQ(contents.loadChunk(chunk.record()), kResultNoError);
  // Entries come in parameter-table order, the same order parameterAt(0) and parameterAt(1) give.
  EXPECT_EQ(contents.keys(), (std::vector<std::string_view>{"Gain", "MasterBypassID"}));
  double gain = 0.0;
  // The entry is stored normalised, so the real gain is mapped back: 0.3 of 0..2 is held as the
  // float 0.6f, and 0.6f / 2 is close to 0.3 but not exactly 0.3.
  ASSERT_EQ(contents.findDouble("Gain", gain), kResultNoError);
  // The real value is a float: the float nearest 0.6 of 0..2.
  EXPECT_EQ(gain, static_cast<double>(0.6f) / 2.0);

  // Cleared so that the check after setChunk sees only notifications that setChunk caused.
  restored.hostChanges.clear();
  bool equal = true;
  // The fresh instance still holds the default gain, so the saved chunk must compare unequal.
  ASSERT_EQ(restored.compareActiveChunk(chunk.record(), equal), kResultNoError);
  EXPECT_FALSE(equal);
  ASSERT_EQ(restored.setChunk(kChunkId, chunk.record()), kResultNoError);
  // Through the host's road, so a binding hears the restored values.
  EXPECT_EQ(restored.hostChanges, (std::vector<std::string>{"Gain", "MasterBypassID"}));
  EXPECT_EQ(restored.gain(), saved.gain());
  // Once restored, the instance's own state must match the chunk it came from.
  ASSERT_EQ(restored.compareActiveChunk(chunk.record(), equal), kResultNoError);
  EXPECT_TRUE(equal);
  // A move from 0.3 to only 0.31 is enough to make the comparison unequal again.
  restored.setParameterNormalizedValue("Gain", 0.31);
  ASSERT_EQ(restored.compareActiveChunk(chunk.record(), equal), kResultNoError);
  EXPECT_FALSE(equal);
}

TEST_F(AAX_CEffectParametersTest, ChunkIndexAndIdentifierAreChecked) {
  std::int32_t count = 0;
  ASSERT_EQ(saved.getNumberOfChunks(count), kResultNoError);
  EXPECT_EQ(count, 1);
  // Seeded with 5 so that the reset to 0 on a bad index shows.
  std::uint32_t id = 5;
  ASSERT_EQ(saved.getChunkIdFromIndex(0, id), kResultNoError);
  EXPECT_EQ(id, kChunkId);
  EXPECT_EQ(saved.getChunkIdFromIndex(1, id), kResultInvalidChunkIndex);
  EXPECT_EQ(id, 0u);

  CHostChunk chunk = save(saved);
  std::uint32_t size = 0;
  bool equal = false;
  // Identifier 1 is refused by every chunk call. compareActiveChunk takes the identifier from the
  // record itself, hence the change to the record before it.
  EXPECT_EQ(saved.getChunkSize(1, size), kResultInvalidChunkId);
  EXPECT_EQ(saved.getChunk(1, chunk.record()), kResultInvalidChunkId);
  EXPECT_EQ(saved.setChunk(1, chunk.record()), kResultInvalidChunkId);
  chunk.record().identifier = 1;
  EXPECT_EQ(saved.compareActiveChunk(chunk.record(), equal), kResultInvalidChunkId);

  // One byte below the measured size must be refused, not filled partly.
  CHostChunk tooSmall(chunk.record().size - 1);
  EXPECT_EQ(saved.getChunk(kChunkId, tooSmall.record()), kResultChunkTooSmall);
}

TEST_F(AAX_CEffectParametersTest, ChunkThatDoesNotReadChangesNothing) {
  AAX_CChunkDataParser mistyped;
  // Both entries carry the wrong type. The whole chunk is refused, so not even Gain's 0.9 may
  // land.
  mistyped.addDouble(kMasterBypassId, 1.0);
  mistyped.addFloat("Gain", 0.9f);
  EXPECT_EQ(restored.setChunk(kChunkId, chunkOf(mistyped).record()), kResultEntryTypeMismatch);

  CHostChunk truncated = save(saved);
  // Shortening the record by one byte must be reported as malformed data rather than read partly.
  truncated.record().size -= 1;
  EXPECT_EQ(restored.setChunk(kChunkId, truncated.record()), kResultMalformedChunkData);

  EXPECT_TRUE(restored.hostChanges.empty());
  // 1.0 is the untouched default real gain, so neither failed chunk changed it.
  EXPECT_EQ(restored.gain(), 1.0f);
}

TEST_F(AAX_CEffectParametersTest, ChunkSkipsIdentifiersItDoesNotKnow) {
  AAX_CChunkDataParser newer;
  newer.addString("FutureParam", "whatever");
  // The unknown string entry is skipped, and 0.75 of 0..2 still lands as 1.5.
  newer.addDouble("Gain", 0.75);
  ASSERT_EQ(restored.setChunk(kChunkId, chunkOf(newer).record()), kResultNoError);
  EXPECT_EQ(restored.gain(), 1.5f);
}

TEST_F(AAX_CEffectParametersTest, ParameterTableByIdentifierAndPlace) {
  ASSERT_EQ(saved.parameterCount(), 2);
  EXPECT_STREQ(saved.parameterAt(0)->identifier(), "Gain");
  EXPECT_STREQ(saved.parameterAt(1)->identifier(), "MasterBypassID");
  EXPECT_EQ(saved.parameterAt(2), nullptr);
  EXPECT_EQ(saved.parameterAt(-1), nullptr);
  EXPECT_EQ(saved.findParameter("MasterBypassID"), saved.parameterAt(1));
  // Lookup is case-sensitive, and a null identifier finds nothing rather than failing.
  EXPECT_EQ(saved.findParameter("gain"), nullptr);
  EXPECT_EQ(saved.findParameter(nullptr), nullptr);
  EXPECT_EQ(saved.setParameterNormalizedValue("Nope", 0.5), kResultUnknownParameter);
  // An out-of-range 4.0 is accepted and clamped to the top of 0..2.
  EXPECT_EQ(saved.setParameterNormalizedValue("Gain", 4.0), kResultNoError);
  EXPECT_EQ(saved.gain(), 2.0f);

  // A second parameter named Gain is refused, and so is null; the count checked afterwards shows
  // neither was added.
  EXPECT_EQ(saved.addParameter(std::make_unique<AAX_CParameter<float>>(
                "Gain", "Again", 0.0f, AAX_CBinaryTaperDelegate<float>(), COnOffDisplay())),
            kResultDuplicateParameter);
  EXPECT_EQ(saved.addParameter(nullptr), kResultInvalidArgument);
  EXPECT_EQ(saved.parameterCount(), 2);
  saved.removeAllParameters();
  EXPECT_EQ(saved.parameterCount(), 0);
  EXPECT_EQ(saved.findParameter("Gain"), nullptr);
}

TEST_F(AAX_CEffectParametersTest, InitialiseKeepsTheControllerAndRunsTheEffectsInit) {
  CTestEffect effect;
  // A null controller is refused and none is kept, so the edit gesture that follows fails as well.
  EXPECT_EQ(effect.initialize(nullptr), kResultMissingObject);
  EXPECT_EQ(effect.controller(), nullptr);
  EXPECT_EQ(effect.beginParameterEdit(*saved.parameterAt(0)), kResultMissingObject);
  ASSERT_EQ(effect.initialize(&controller), kResultNoError);
  // Initialising twice is allowed and runs the effect's own init each time, hence a count of 2.
  ASSERT_EQ(effect.initialize(&controller), kResultNoError);
  EXPECT_EQ(effect.initCalls, 2);
  EXPECT_EQ(effect.controller(), &controller);
  EXPECT_EQ(effect.channels, 2);
}

TEST_F(AAX_CEffectParametersTest, PrivateDataHoldsTheInstance) {
  CRenderContext context;
  ASSERT_EQ(
      saved.initializePrivateData(context.privateData.data(), CRenderContext::kPrivateDataBytes),
      kResultNoError);
  EXPECT_EQ(context.privateObject<AAX_CEffectParameters>(), &saved);
  // A 4-byte size and a null buffer are both refused, and the instance stored earlier stays in the
  // context.
  EXPECT_EQ(restored.initializePrivateData(context.privateData.data(), 4), kResultInvalidArgument);
  EXPECT_EQ(restored.initializePrivateData(nullptr, 8), kResultInvalidArgument);
  EXPECT_EQ(context.privateObject<AAX_CEffectParameters>(), &saved);
}

// Gestures reach the controller in call order, each tagged with its parameter's identifier, and
// gestures for different parameters may interleave.
TEST_F(AAX_CEffectParametersTest, EditGesturesReachTheController) {
  const AAX_IParameter& gain = *saved.findParameter("Gain");
  const AAX_IParameter& bypass = *saved.findParameter(kMasterBypassId);
  ASSERT_EQ(saved.beginParameterEdit(gain), kResultNoError);
  ASSERT_EQ(saved.beginParameterEdit(bypass), kResultNoError);
  ASSERT_EQ(saved.endParameterEdit(gain), kResultNoError);
  const std::vector<CHostController::CEdit> edits = controller.edits();
  ASSERT_EQ(edits.size(), 3u);
  EXPECT_EQ(edits[0].identifier, "Gain");
  EXPECT_TRUE(edits[0].begins);
  EXPECT_EQ(edits[1].identifier, "MasterBypassID");
  EXPECT_TRUE(edits[1].begins);
  EXPECT_EQ(edits[2].identifier, "Gain");
  EXPECT_FALSE(edits[2].begins);
}

TEST_F(AAX_CEffectParametersTest, DefaultsForWhatTheEffectDoesNotHandle) {
  std::int32_t changes = -1;
  ASSERT_EQ(saved.getNumberOfChanges(changes), kResultNoError);
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(saved.notificationReceived(kNotificationOfflineStart, nullptr, 0), kResultNoError);
  std::uint64_t data = 0;
  // Seeded with 99 to show that written is reset to 0 when custom data is not implemented.
  std::uint32_t written = 99;
  EXPECT_EQ(saved.getCustomData(4, sizeof(data), &data, written), kResultNotImplemented);
  EXPECT_EQ(written, 0u);
  EXPECT_EQ(saved.idle(), kResultNoError);
}

// The two ints exist only to give distinct addresses to pass as host windows.
class AAX_CEffectGUITest : public ::testing::Test {
 protected:
  CHostController controller{48000.0, kStemFormatStereo, kStemFormatStereo};
  CTestEffect effect;
  CTestGUI editor;
  int parentWindow = 0;
  int otherWindow = 0;
};

TEST_F(AAX_CEffectGUITest, ViewHooksFollowTheHostsWindow) {
  EXPECT_EQ(editor.initialize(&controller, nullptr), kResultMissingObject);
  ASSERT_EQ(editor.initialize(&controller, &effect), kResultNoError);
  EXPECT_EQ(editor.effectParameters(), &effect);
  ASSERT_EQ(editor.setViewContainer(&parentWindow), kResultNoError);
  EXPECT_EQ(editor.viewContainer(), &parentWindow);
  // Switching windows deletes the old view before creating the new one. The first null deletes,
  // and the second null adds no call.
  ASSERT_EQ(editor.setViewContainer(&otherWindow), kResultNoError);
  ASSERT_EQ(editor.setViewContainer(nullptr), kResultNoError);
  ASSERT_EQ(editor.setViewContainer(nullptr), kResultNoError);
  EXPECT_EQ(editor.viewContainer(), nullptr);
  EXPECT_EQ(editor.calls,
            (std::vector<std::string>{"contents", "create", "delete", "create", "delete"}));
}

TEST_F(AAX_CEffectGUITest, FailedContainerLeavesNoWindow) {
  ASSERT_EQ(editor.initialize(&controller, &effect), kResultNoError);
  // With the container result forced to fail, the create hook has already run, yet no container is
  // kept. A later null therefore triggers no delete.
  editor.containerResult = kResultMissingObject;
  EXPECT_EQ(editor.setViewContainer(&parentWindow), kResultMissingObject);
  EXPECT_EQ(editor.viewContainer(), nullptr);
  ASSERT_EQ(editor.setViewContainer(nullptr), kResultNoError);
  EXPECT_EQ(editor.calls, (std::vector<std::string>{"contents", "create"}));
  std::int32_t width = -1;
  std::int32_t height = -1;
  // An unimplemented size query still zeroes both outputs over their -1 seeds.
  EXPECT_EQ(editor.getViewSize(width, height), kResultNotImplemented);
  EXPECT_EQ(width, 0);
  EXPECT_EQ(height, 0);
}

}  // namespace
}  // namespace qln::test
